/*
 * Joins the shell and the content view by signal connections made once in the constructor; the
 * link is a child of the view and ends with it.
 */
#include "main/MacSidebarLink.h"

#include "main/ContentView.h"
#include "main/ShellBindings.h"

#include <QPointer>

MacSidebarLink::MacSidebarLink(ShellBindings* shell, ContentView& view) : QObject(&view)
{
    if (!shell)
        return;
    ContentView* v = &view;
    connect(shell, &ShellBindings::selectionChanged, this, [v] { v->navigation().setPath({}); });
    connect(shell, &ShellBindings::settingsOpenChanged, this, [v](bool open) {
        if (open)
            v->sheets().setShowSettings(true);
    });
    // The shell may be destroyed before the view; the QPointer then reads null.
    connect(&view.sheets(), &ContentSheets::showSettingsChanged, this, [shell = QPointer(shell)](bool show) {
        if (!show && shell)
            shell->setSettingsOpen(false);
    });
}
