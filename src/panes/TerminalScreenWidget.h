#pragma once

#include <QWidget>

class QLabel;
class TerminalHost;
class TerminalScreen;
class TerminalView;

// Draws a TerminalScreen: the terminal filling the page on black, the shell's title as the page's
// title, and the status word for the window's toolbar. The terminal is made once, with the look of
// that moment for its text; the status word follows every change of look. Coming on screen and
// leaving it (not a window being minimised) connect and close the screen's link.
class TerminalScreenWidget : public QWidget
{
    Q_OBJECT
public:
    // Takes the screen over.
    explicit TerminalScreenWidget(TerminalScreen* screen, QWidget* parent = nullptr);
    ~TerminalScreenWidget() override;

    TerminalScreen& screen() const { return *m_screen; }
    TerminalView& terminal() const { return *m_terminal; }
    // The status word, for the toolbar's primary-action place.
    QLabel* statusLabel() const { return m_status; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateStatus();

    TerminalScreen* m_screen;
    TerminalView* m_terminal;
    TerminalHost* m_host;
    QLabel* m_status;
};
