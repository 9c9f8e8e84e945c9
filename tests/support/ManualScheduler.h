#pragma once

#include "platform/Scheduler.h"

#include <map>

// A clock that only moves when a test says so. advance() runs every callback that falls due, in
// time order, with now() set to each one's due time.
class ManualScheduler final : public Scheduler
{
    Q_OBJECT
public:
    explicit ManualScheduler(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC));

    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime& now) { m_now = now.toUTC(); }

    TimerId after(Ms delay, QObject* context, std::function<void()> fn) override;
    TimerId every(Ms interval, QObject* context, std::function<void()> fn) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

    // Moves the clock forward, running what falls due on the way.
    void advance(Ms by);
    // Runs what is due now (a zero delay) without moving the clock.
    void runDue() { advance(Ms(0)); }
    // How many callbacks wait, and the delay until the next one (-1 when none).
    int pendingCount() const;
    qint64 msUntilNext() const;

private:
    struct Entry
    {
        QDateTime due;
        Ms interval{0};
        bool repeat = false;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    TimerId add(Ms delay, bool repeat, QObject* context, std::function<void()> fn);

    QDateTime m_now;
    TimerId m_next = 1;
    std::map<TimerId, Entry> m_entries;
};

// Installs a ManualScheduler as the shared one for the life of a test.
class ScopedManualScheduler
{
public:
    ScopedManualScheduler() { Scheduler::setShared(&m_scheduler); }
    ~ScopedManualScheduler() { Scheduler::setShared(nullptr); }
    ManualScheduler* operator->() { return &m_scheduler; }
    ManualScheduler& get() { return m_scheduler; }

private:
    ManualScheduler m_scheduler;
};
