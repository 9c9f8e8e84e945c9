#pragma once

#include <QString>

class QMenu;
class QWidget;

// Puts a context menu where a screen reader looks for it: under the view it was opened from, named
// after what it acts on, with its entries as items that can be pressed. A pop-up menu is a window
// of its own, and Qt hangs every window that is not a menu bar's under the application object,
// which lists no pop-ups: a screen reader found the row menus nowhere.
namespace ContextMenuAccess {

// From now on the menu's accessible parent is owner (while owner lives) and its name is name. Call
// it before the menu shows; the menu's entries are read as they stand whenever asked.
void attach(QMenu* menu, QWidget* owner, const QString& name);

} // namespace ContextMenuAccess
