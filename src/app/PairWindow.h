#pragma once

class HomeBaseStatus;
class QWidget;

// The "pair" window, titled "Pair a phone": a top-level PairView over status, fixed to its
// content's size, centred on the window that asked for it when one did. Escape closes it. It
// deletes itself when closed, so the next opening starts afresh. For
// WindowRegistry::open("pair", ...).
QWidget* makePairWindow(HomeBaseStatus& status, const QWidget* asker = nullptr);
