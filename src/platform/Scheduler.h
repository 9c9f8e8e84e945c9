#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class QTimer;

// Every delay, timer, back-off and reading of "now" goes through one Scheduler, so that tests can
// swap real time for a clock they advance by hand. Callbacks always run on the main thread and are
// dropped when their context object is destroyed first.
class Scheduler : public QObject
{
    Q_OBJECT
public:
    using TimerId = quint64;
    using Ms = std::chrono::milliseconds;

    ~Scheduler() override;

    // The current time, in UTC.
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // Runs fn once after delay. context must not be null: the callback belongs to it.
    virtual TimerId after(Ms delay, QObject* context, std::function<void()> fn) = 0;
    // Runs fn every interval until cancelled or until context is destroyed.
    virtual TimerId every(Ms interval, QObject* context, std::function<void()> fn) = 0;
    // Cancelling an unknown, fired or already-cancelled id is harmless.
    virtual void cancel(TimerId id) = 0;
    virtual bool isActive(TimerId id) const = 0;

    // The process-wide scheduler. Tests install a manual one; nullptr restores the system one.
    static Scheduler& shared();
    static void setShared(Scheduler* scheduler);
};

// Real time: QTimer for delays, the system clock for now().
class SystemScheduler final : public Scheduler
{
    Q_OBJECT
public:
    QDateTime now() const override;
    TimerId after(Ms delay, QObject* context, std::function<void()> fn) override;
    TimerId every(Ms interval, QObject* context, std::function<void()> fn) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

private:
    TimerId start(Ms delay, bool repeat, QObject* context, std::function<void()> fn);

    TimerId m_next = 1;
    QHash<TimerId, QPointer<QTimer>> m_timers;
};
