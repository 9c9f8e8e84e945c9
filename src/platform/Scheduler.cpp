#include "platform/Scheduler.h"

#include "platform/AppLifetime.h"

#include <QTimer>

namespace {
Scheduler* g_schedulerOverride = nullptr;
}

Scheduler::~Scheduler() = default;

Scheduler& Scheduler::shared()
{
    if (g_schedulerOverride)
        return *g_schedulerOverride;
    // Owned by the application object: its timers end with it.
    static AppOwned<SystemScheduler> system;
    return system.get([] { return new SystemScheduler; });
}

void Scheduler::setShared(Scheduler* scheduler)
{
    g_schedulerOverride = scheduler;
}

QDateTime SystemScheduler::now() const
{
    return QDateTime::currentDateTimeUtc();
}

Scheduler::TimerId SystemScheduler::after(Ms delay, QObject* context, std::function<void()> fn)
{
    return start(delay, false, context, std::move(fn));
}

Scheduler::TimerId SystemScheduler::every(Ms interval, QObject* context, std::function<void()> fn)
{
    return start(interval, true, context, std::move(fn));
}

Scheduler::TimerId SystemScheduler::start(Ms delay, bool repeat, QObject* context, std::function<void()> fn)
{
    Q_ASSERT(context);
    const TimerId id = m_next++;
    // The timer is the context's child, so it dies with the context and never calls into a
    // destroyed object.
    auto* timer = new QTimer(context);
    timer->setSingleShot(!repeat);
    timer->setTimerType(delay < Ms(2000) ? Qt::PreciseTimer : Qt::CoarseTimer);
    timer->setInterval(std::max<qint64>(0, delay.count()));
    connect(timer, &QTimer::timeout, timer, [this, id, repeat, timer, fn = std::move(fn)] {
        if (!repeat) {
            m_timers.remove(id);
            timer->deleteLater();
        }
        fn();
    });
    m_timers.insert(id, timer);
    timer->start();
    return id;
}

void SystemScheduler::cancel(TimerId id)
{
    const QPointer<QTimer> timer = m_timers.take(id);
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
}

bool SystemScheduler::isActive(TimerId id) const
{
    const QPointer<QTimer> timer = m_timers.value(id);
    return timer && timer->isActive();
}
