#pragma once

class HomeBaseStatus;
class QWidget;

// The "pair" window, titled "Pair a phone": a top-level PairView over status, fixed to its
// content's size. It deletes itself when closed, so the next opening starts afresh. For
// WindowRegistry::open("pair", ...).
QWidget* makePairWindow(HomeBaseStatus& status);
