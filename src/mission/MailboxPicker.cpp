/*
 * Keeps a pair of exclusive buttons and the screen state's emailSent flag in step, in both
 * directions. A click checks a button, whose toggled signal writes the flag; a change of the flag
 * from elsewhere comes back through follow, which checks the matching button.
 */
#include "mission/MailboxPicker.h"

#include "mission/ConnectorStyle.h"
#include "mission/MissionScreenState.h"
#include "ui/SegmentAccess.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

MailboxPicker::MailboxPicker(MissionScreenState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("MailboxPicker"));
    setAccessibleName(QStringLiteral("Mailbox"));
    auto* row = ConnectorStyle::row(this, "MailboxRow");
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(row);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (auto [button, title] :
         {std::pair{&m_inbox, QStringLiteral("Inbox")}, std::pair{&m_sent, QStringLiteral("Sent")}}) {
        *button = new QToolButton(row);
        (*button)->setText(title);
        (*button)->setCheckable(true);
        SegmentAccess::mark(*button);
        (*button)->setFont(Theme::font(13));
        (*button)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(*button);
        layout->addWidget(*button);
    }
    // The chosen mailbox stands out in the look's tint.
    const QColor chosen = Theme::selectionBackground(Theme::current());
    row->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; padding: 3px; color: %2; }"
                                      "QToolButton:checked { background: %3; }")
                           .arg(ConnectorStyle::dim().name(QColor::HexArgb), Theme::tint().name(),
                                chosen.name(QColor::HexArgb)));
    // Runs before the connections are made, so showing the initial choice does not write to the
    // state.
    follow();
    // One button is enough: the group is exclusive, so checking Inbox unchecks Sent, which then
    // reports false.
    connect(m_sent, &QToolButton::toggled, this, [this](bool on) { m_state.setEmailSent(on); });
    connect(&m_state, &MissionScreenState::emailSentChanged, this, &MailboxPicker::follow);
}

// Checking a button that is already checked emits no toggled signal, so the round from button to
// state and back ends here.
void MailboxPicker::follow()
{
    (m_state.emailSent() ? m_sent : m_inbox)->setChecked(true);
}
