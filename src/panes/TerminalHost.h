#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class TerminalLink;
class TerminalView;

// Brings a terminal view and a shell's link together: the view's size reports and input reach the
// link (each in a step of its own on the main thread, never inside the view's own call), the
// link's output goes into the view, and the view's requests to open a link or set the clipboard
// are answered here. The remote side never reads the clipboard: the view does not ask, and a
// paste is the user's own act inside the view.
class TerminalHost : public QObject
{
    Q_OBJECT
public:
    // How often, and how many times, the view is checked for a window to take the focus in.
    static constexpr std::chrono::milliseconds kFocusInterval{50};
    static constexpr int kFocusChecks = 20;

    TerminalHost(TerminalLink& link, TerminalView& view, QObject* parent = nullptr);

    // Opens an address from the terminal's output with the desktop's handler, when the link
    // policy lets it leave the app (never a local file or our own scheme). The browser preference
    // is not consulted.
    static void openLink(const QString& text);
    // Puts the text on the clipboard when the bytes are UTF-8; anything else leaves it alone.
    static void copyToClipboard(const QByteArray& bytes);
    // Gives the view the keyboard focus as soon as it is on screen, checking every 50 ms, at most
    // 20 times.
    static void focusWhenShown(TerminalView* view);
};
