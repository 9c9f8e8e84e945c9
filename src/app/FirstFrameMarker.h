#pragma once

#include <QObject>

// Tells a measuring program when the app's first frame is on screen: when the environment names a
// descriptor in DUNMERE_FIRST_FRAME_FD, the line "frame" is written to it once, right after the
// paint pass of the first window that paints has been flushed. bench_startup reads it, and
// writes the same line from a bare Qt app to compare.
class FirstFrameMarker : public QObject
{
public:
    // Watches the application for its first paint when the variable is set; does nothing otherwise.
    static void installFromEnvironment();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstFrameMarker(int fd, QObject* parent);

    int m_fd;
};
