#pragma once

#include <QPointer>
#include <QWidget>

class BlockText;
class QLabel;
class TerminalHost;
class TerminalScreen;
class TerminalView;

// Draws a TerminalScreen: the terminal filling the page on black, and for the window's toolbar
// (PageToolbar) the shell's title in block letters with the status word at the trailing end. The terminal is
// made once, with the look of that moment for its text; the status word follows every change of look. Coming
// on screen and leaving it (not a window being minimised) connect and close the screen's link.
class TerminalScreenWidget : public QWidget
{
    Q_OBJECT
public:
    // Takes the screen over.
    explicit TerminalScreenWidget(TerminalScreen* screen, QWidget* parent = nullptr);
    ~TerminalScreenWidget() override;

    TerminalScreen& screen() const { return *m_screen; }
    TerminalView& terminal() const { return *m_terminal; }
    // The toolbar items the window's bar shows while this page is on top, and the status word in
    // them (empty while the shell is live).
    QWidget* toolbar() const { return m_toolbar; }
    QLabel* statusLabel() const { return m_status; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateStatus();

    TerminalScreen* m_screen;
    TerminalView* m_terminal;
    TerminalHost* m_host;
    // The window's bar holds the toolbar while the page is on top, and may delete it first.
    QPointer<QWidget> m_toolbar;
    BlockText* m_title;
    QLabel* m_status;
};
