#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Shows where the keyboard focus is, in both looks: a ring in the look's accent colour along the
// edge of the control that has the focus. Many of the app's controls draw themselves (flat symbol buttons,
// rows, panels) and the style's own focus marks never reach them, so one ring follows the focus
// instead. A field that takes typing shows it however it got the focus; any other control only
// while the user moves the focus with the keyboard (Tab, a shortcut, the app moving it), not after
// a click. Main thread; installed once for the whole application.
class FocusRing : public QObject
{
    Q_OBJECT
public:
    // Idempotent; does nothing without a QApplication.
    static void install();
    // The ring while it shows (a child of the control with the focus), for tests.
    static QWidget* shownFrame();
    // A field the user types into: a line, a spin box, an editable text or combo box.
    static bool takesTyping(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing();
    void focusIn(QWidget* widget, Qt::FocusReason reason);
    void show(QWidget* widget);
    void hide();

    QPointer<QWidget> m_frame;
    // The last focus change came from the keyboard or the app, not from a click.
    bool m_keyboard = false;
};
