#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

// Runs what is posted now, then deletes what was left for later deletion.
inline void flushEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits for real loopback I/O: runs the event loop until done() holds, for at most capMs. Returns
// as soon as it holds (the loop sleeps only while no event is pending); the cap only bounds a
// broken test.
inline bool waitUntil(const std::function<bool()>& done, int capMs = 5000)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(capMs);
    QTimer wake; // ends the wait for events at the deadline when nothing else arrives
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        if (!wake.isActive())
            wake.start(std::max<qint64>(1, deadline.remainingTime()));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Keeps what one asynchronous callback handed over, for a test to wait on and inspect.
//
//     Captured<HttpResult> got;
//     client.send(request, &context, got.callback());
//     ASSERT_TRUE(got.wait());
template <typename T> class Captured
{
public:
    std::function<void(const T&)> callback()
    {
        return [this](const T& value) {
            ++m_calls;
            m_value = value;
        };
    }

    bool wait(int capMs = 5000)
    {
        return waitUntil([this] { return m_value.has_value(); }, capMs);
    }
    bool has() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    const T* operator->() const { return &*m_value; }
    int calls() const { return m_calls; }
    void reset()
    {
        m_value.reset();
        m_calls = 0;
    }

private:
    std::optional<T> m_value;
    int m_calls = 0;
};
