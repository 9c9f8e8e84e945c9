#include "app/MacSystemLink.h"

#include "app/MacCommands.h"
#include "app/MacNotifications.h"
#include "main/ContentView.h"
#include "platform/Badge.h"

#include <QPointer>

MacSystemLink::MacSystemLink(ContentView& view)
    : MacSystemLink(view, MacCommands::shared(), MacNotifications::shared())
{}

MacSystemLink::MacSystemLink(ContentView& view, MacCommands& commands, MacNotifications& notifications)
    : QObject(&view)
{
    ContentView* v = &view;
    ContentModel* model = &view.model();
    QPointer<MacNotifications> notes(&notifications);

    connect(model, &ContentModel::waitingKeysChanged, this, [v, model, notes] {
        if (notes)
            notes->update(model->sessions(), v->navigation().chatOnScreen());
    });

    Badge::shared().setCount(model->pendingPermissions());
    connect(model, &ContentModel::pendingPermissionsChanged, this,
            [](int count) { Badge::shared().setCount(count); });

    MacCommands* hub = &commands;
    connect(&commands, &MacCommands::actions, this, [v, hub](const MacCommands::Action& action) {
        switch (action.kind) {
        case MacCommands::Action::Kind::newChat:
            v->pickers().startNewChat();
            break;
        case MacCommands::Action::Kind::reload:
            v->reloadCommand();
            break;
        case MacCommands::Action::Kind::search:
            v->navigation().setPath({});
            break;
        case MacCommands::Action::Kind::back:
            v->navigation().pop();
            break;
        case MacCommands::Action::Kind::section:
            // The screen's own root shows, even when it is the one already chosen (a chat open on
            // Agents and Agents asked for); another screen's choice leaves the chat the same way.
            if (action.section >= 0 && action.section < hub->sectionLabels().size())
                v->navigation().setPath({});
            break;
        case MacCommands::Action::Kind::settings:
        case MacCommands::Action::Kind::refresh:
            // The shell answers settings through its sidebar state, the shown screen its refresh.
            break;
        }
    });
}
