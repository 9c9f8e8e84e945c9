#include "support/ManualScheduler.h"

ManualScheduler::ManualScheduler(QDateTime start) : m_now(start.toUTC()) {}

Scheduler::TimerId ManualScheduler::after(Ms delay, QObject* context, std::function<void()> fn)
{
    return add(delay, false, context, std::move(fn));
}

Scheduler::TimerId ManualScheduler::every(Ms interval, QObject* context, std::function<void()> fn)
{
    return add(interval, true, context, std::move(fn));
}

Scheduler::TimerId ManualScheduler::add(Ms delay, bool repeat, QObject* context, std::function<void()> fn)
{
    Q_ASSERT(context);
    const TimerId id = m_next++;
    m_entries.emplace(id, Entry{m_now.addMSecs(std::max<qint64>(0, delay.count())), delay, repeat, context,
                                std::move(fn)});
    return id;
}

void ManualScheduler::cancel(TimerId id)
{
    m_entries.erase(id);
}

bool ManualScheduler::isActive(TimerId id) const
{
    const auto it = m_entries.find(id);
    return it != m_entries.end() && it->second.context;
}

void ManualScheduler::advance(Ms by)
{
    const QDateTime target = m_now.addMSecs(by.count());
    for (;;) {
        // Earliest due entry; ties run in the order they were scheduled.
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (!it->second.context) {
                it = m_entries.erase(it);
                continue;
            }
            if (it->second.due <= target && (next == m_entries.end() || it->second.due < next->second.due))
                next = it;
            ++it;
        }
        if (next == m_entries.end())
            break;
        if (next->second.due > m_now)
            m_now = next->second.due;
        std::function<void()> fn = next->second.fn;
        if (next->second.repeat)
            next->second.due = m_now.addMSecs(std::max<qint64>(1, next->second.interval.count()));
        else
            m_entries.erase(next);
        fn();
    }
    m_now = target > m_now ? target : m_now;
}

int ManualScheduler::pendingCount() const
{
    int n = 0;
    for (const auto& [id, e] : m_entries)
        n += e.context ? 1 : 0;
    return n;
}

qint64 ManualScheduler::msUntilNext() const
{
    qint64 best = -1;
    for (const auto& [id, e] : m_entries) {
        if (!e.context)
            continue;
        const qint64 d = m_now.msecsTo(e.due);
        if (best < 0 || d < best)
            best = d;
    }
    return best;
}
