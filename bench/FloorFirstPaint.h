#pragma once

// What the start-up floors share: they say when their first frame is painted the way the app does
// (FirstFrameMarker), a line on the descriptor named by DUNMERE_FIRST_FRAME_FD. Plain Qt, none of
// the app's code, so the floors stay what a bare program would do.
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <unistd.h>

class FloorFirstPaint : public QObject
{
public:
    // Watches the application when the descriptor is set; does nothing otherwise.
    explicit FloorFirstPaint(QApplication& app)
    {
        bool ok = false;
        const int fd = qEnvironmentVariableIntValue("DUNMERE_FIRST_FRAME_FD", &ok);
        if (!ok)
            return;
        m_fd = fd;
        app.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_done = true;
            // After the paint pass that this event belongs to has been flushed to the screen.
            QTimer::singleShot(
                0, this, [fd = m_fd] { [[maybe_unused]] const ssize_t written = ::write(fd, "frame\n", 6); });
        }
        return false;
    }

private:
    int m_fd = -1;
    bool m_done = false;
};
