// The floor of bench_startup: a bare Qt app that shows a main window of the app's size and says
// when its first frame is painted, the same way the app does (see FirstFrameMarker).
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <unistd.h>

namespace {

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(int fd) : m_fd(fd) {}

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
    int m_fd;
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("DUNMERE_FIRST_FRAME_FD", &ok);
    FirstPaint marker(ok ? fd : -1);
    if (ok)
        app.installEventFilter(&marker);
    QMainWindow window;
    window.resize(1120, 760);
    window.show();
    return QApplication::exec();
}
