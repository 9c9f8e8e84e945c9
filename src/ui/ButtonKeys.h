#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

// Return and Enter press the button that has the keyboard focus, as in the desktop's other apps
// (Qt's widgets answer only Space, but for a dialog's default button). A button that opens a menu
// opens it. Main thread; installed once for the whole application.
class ButtonKeys : public QObject
{
    Q_OBJECT
public:
    // Idempotent; does nothing without a QApplication.
    static void install();
    // Whether key, pressed on target, is one this filter presses target for.
    static bool presses(const QWidget* target, const QKeyEvent* key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ButtonKeys();
};
