#include "mission/mail/MessageRowActions.h"

#include "mission/MissionChipFlow.h"
#include "mission/MissionControlModel.h"
#include "mission/MissionScreenState.h"
#include "mission/mail/MailListView.h"
#include "mission/mail/PhotoSheet.h"
#include "mission/mail/ReaderView.h"
#include "panes/LinkBrowser.h"

namespace MessageRowActions {

void perform(const Mission::Row& row, const RowAction& action, MissionControlModel& screen, QWidget* anchor)
{
    switch (action.kind) {
    case RowAction::Kind::chip:
        if (action.chip)
            screen.chips().tap(*action.chip);
        return;
    case RowAction::Kind::agent:
        Q_EMIT screen.state().agentMessageRequested(row);
        return;
    case RowAction::Kind::read:
        read(row, screen, anchor);
        return;
    case RowAction::Kind::open:
        openExternalLink(action.url);
        return;
    }
}

void read(const Mission::Row& row, MissionControlModel& screen, QWidget* anchor)
{
    ReaderView::present(row, screen, anchor);
}

void showPhoto(qint64 id, MissionControlModel& screen, QWidget* anchor)
{
    PhotoSheet::present(id, screen.mail(), anchor);
}

void follow(MailListView* list, MissionControlModel& screen, QWidget* anchor)
{
    QObject::connect(list, &MailListView::actionTriggered, anchor,
                     [&screen, anchor](const Mission::Row& row, const RowAction& action) {
                         perform(row, action, screen, anchor);
                     });
    QObject::connect(list, &MailListView::photoClicked, anchor,
                     [&screen, anchor](qint64 id) { showPhoto(id, screen, anchor); });
}

} // namespace MessageRowActions
