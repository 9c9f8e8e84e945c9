#pragma once

#include <QObject>

class ContentView;
class ShellBindings;

// Keeps the main window's content in step with the app shell's sidebar: choosing another screen
// in the sidebar takes the content back to its root; the shell's settings flag opens the content's
// settings sheet, and closing that sheet, by any means, clears the shell's flag again. Acts only on
// changes, never on the values it starts with. Without a shell it does nothing at all.
class MacSidebarLink : public QObject
{
    Q_OBJECT
public:
    MacSidebarLink(ShellBindings* shell, ContentView& view);
};
