#include "platform/SerialQueue.h"

#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace OffThread {

struct SerialQueue::State
{
    std::mutex lock;
    std::condition_variable idle;
    std::deque<std::function<void()>> work;
    bool draining = false;
};

SerialQueue::SerialQueue(QThreadPool& (*pool)()) : m_state(std::make_shared<State>()), m_pool(pool) {}

SerialQueue::~SerialQueue()
{
    flush();
}

void SerialQueue::post(std::function<void()> work)
{
    bool start = false;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->work.push_back(std::move(work));
        start = !std::exchange(m_state->draining, true);
    }
    // One pool task at a time drains the queue, so pieces never overlap and keep their order.
    if (start)
        m_pool().start([state = m_state] { drain(state); });
}

void SerialQueue::flush()
{
    std::unique_lock<std::mutex> guard(m_state->lock);
    m_state->idle.wait(guard, [this] { return !m_state->draining; });
}

void SerialQueue::drain(const std::shared_ptr<State>& state)
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            if (state->work.empty()) {
                state->draining = false;
                state->idle.notify_all();
                return;
            }
            work = std::move(state->work.front());
            state->work.pop_front();
        }
        // Run and let go of outside the lock: what the work holds may be the last of its owner.
        work();
    }
}

} // namespace OffThread
