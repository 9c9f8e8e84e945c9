#pragma once

#include <QObject>

class ContentView;
class MacCommands;
class MacNotifications;

// Carries what the main window's content gives the rest of the app: the menu commands it answers
// (New Chat, Reload, Search), the number of chats waiting for permission on the launcher badge,
// and the waiting chats that the permission notifications follow. The badge is set at once; the
// notifications are updated only when the set of waiting chats changes.
class MacSystemLink : public QObject
{
    Q_OBJECT
public:
    MacSystemLink(ContentView& view, MacCommands& commands, MacNotifications& notifications);
    // Over the app's shared hub and notifications.
    explicit MacSystemLink(ContentView& view);
};
