#pragma once

class HomeBaseStatus;
class QWidget;
class WindowRegistry;

// The "setup" window, titled "Set up Dunmere": a top-level SetupView over status, fixed to its
// content's size, centred on the window that asked for it when one did. Escape closes it. Start
// closes it and opens the "pair" window through registry. It deletes itself when closed, so a
// folder chosen without Start is forgotten and Claude Code is searched anew at the next opening. For
// WindowRegistry::open("setup", ...).
QWidget* makeSetupWindow(HomeBaseStatus& status, WindowRegistry& registry, const QWidget* asker = nullptr);
