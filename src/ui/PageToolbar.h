#pragma once

class QWidget;

// Lets a screen shown in a navigation stack bring its own toolbar items: the host puts them in its
// bar, after the back button and in place of the plain title, while that screen is on top.
class PageToolbar
{
public:
    PageToolbar() = delete;

    // The screen keeps owning toolbar; the host only shows it.
    static void set(QWidget* screen, QWidget* toolbar);
    // The screen's toolbar items, or nullptr when it has none (or they are gone).
    static QWidget* of(const QWidget* screen);
};
