#pragma once

#include <functional>
#include <memory>

class QThreadPool;

namespace OffThread {

QThreadPool& files(); // OffThread.h tells the pools apart

// Work run one piece at a time, in the order it was handed over, on a pool's threads: writes to one
// file reach the disk in the order they were asked for. No thread is held while nothing waits.
// Work gets copies of its inputs, as with OffThread::run. Posting is safe from any thread.
class SerialQueue
{
public:
    explicit SerialQueue(QThreadPool& (*pool)() = files);
    // Waits until everything posted has run.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> work);
    // Waits until everything posted so far has run. Never from work of this queue.
    void flush();

private:
    struct State;
    static void drain(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    QThreadPool& (*m_pool)();
};

} // namespace OffThread
