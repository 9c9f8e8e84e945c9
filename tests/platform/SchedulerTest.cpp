/*
 * Drives a manual scheduler through virtual time and checks which callbacks ran, and at what time.
 * Callbacks run inside advance(), which moves the clock to each due time in turn and then to the
 * end of its span.
 */
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

TEST(ManualScheduler, RunsCallbacksInDueOrderWithTheirOwnNow)
{
    ManualScheduler s;
    QObject owner;
    const QDateTime start = s.now();
    QList<std::pair<int, qint64>> ran;
    s.after(3s, &owner, [&] { ran.append({3, start.msecsTo(s.now())}); });
    s.after(1s, &owner, [&] { ran.append({1, start.msecsTo(s.now())}); });
    s.after(2s, &owner, [&] { ran.append({2, start.msecsTo(s.now())}); });

    s.advance(2500ms);
    ASSERT_EQ(ran, (QList<std::pair<int, qint64>>{{1, 1000}, {2, 2000}}));
    EXPECT_EQ(start.msecsTo(s.now()), 2500);
    // The 3 s callback is still waiting: 3000 - 2500 = 500.
    EXPECT_EQ(s.msUntilNext(), 500);
    s.advance(1s);
    EXPECT_EQ(ran.size(), 3);
}

TEST(ManualScheduler, RepeatsCancelsAndDropsCallbacksOfDestroyedContexts)
{
    ManualScheduler s;
    int ticks = 0, orphan = 0;
    auto owner = std::make_unique<QObject>();
    QObject other;
    const auto id = s.every(5s, &other, [&] { ++ticks; });
    s.after(1s, owner.get(), [&] { ++orphan; });
    owner.reset();

    // Due times within 16 s are 5, 10 and 15 s, hence three ticks.
    s.advance(16s);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(orphan, 0);
    s.cancel(id);
    s.advance(20s);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(s.pendingCount(), 0);
}

TEST(ManualScheduler, CallbackMayScheduleFollowUpsWithinTheSameAdvance)
{
    ManualScheduler s;
    QObject owner;
    QList<qint64> at;
    const QDateTime start = s.now();
    std::function<void()> step = [&] {
        at.append(start.msecsTo(s.now()));
        // The size already counts this run, so the delays are 2000, 4000 and 8000 ms, giving 1000,
        // 3000, 7000 and 15000. The lambda refers to step itself, which must outlive the advance.
        if (at.size() < 4)
            s.after(std::chrono::milliseconds(1000 << at.size()), &owner, step);
    };
    s.after(1s, &owner, step);
    s.advance(60s);
    EXPECT_EQ(at, (QList<qint64>{1000, 3000, 7000, 15000}));
}

TEST(SchedulerShared, ManualOneIsInstalledForTheScopeOnly)
{
    {
        ScopedManualScheduler manual;
        EXPECT_EQ(&Scheduler::shared(), &manual.get());
    }
    EXPECT_NE(dynamic_cast<SystemScheduler*>(&Scheduler::shared()), nullptr);
}
