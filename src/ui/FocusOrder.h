#pragma once

#include <QList>

class QWidget;

// Keeps Tab in reading order where widgets join a screen after it was built (a card shown above the
// field, a toolbar moved into the window's bar): Qt puts a widget last in the focus chain when it
// is made or moved, wherever it shows.
namespace FocusOrder {

// The controls inside container that Tab stops at, in the order the focus chain holds them now.
QList<QWidget*> tabStops(const QWidget* container);
// Lays the chain through parts in the order given: every tab stop of the first, then the second's...
void chain(const QList<QWidget*>& parts);

} // namespace FocusOrder
