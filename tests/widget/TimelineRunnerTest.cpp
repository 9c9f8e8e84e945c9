/*
 * Drives a TimelineRunner with a provider that answers only when told, so the order of loads,
 * answers and reloads can be chosen freely. Each reload() leaves a request in the provider's
 * pending list; answer() completes one, and the runner shows its entry and schedules the next
 * reload on the shared clock. The length of that list is how the tests see whether the runner
 * asked again.
 */
#include "widget/TimelineRunner.h"

#include "support/ManualScheduler.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The id of a single chat serves as the mark by which shown() recognises the entry.
Entry entryNamed(const QString& id)
{
    Entry e;
    Chat c;
    c.id = id;
    e.chats.append(c);
    return e;
}

QString shown(const TimelineRunner& runner)
{
    const Entry& e = std::get<Entry>(runner.entry());
    return e.chats.isEmpty() ? QString() : e.chats.first().id;
}

// Answers each timeline when the test says so, reloading after the given delay.
class ScriptedProvider final : public WidgetProvider
{
public:
    struct Pending
    {
        // Becomes null when the owner is deleted, which lets answer() see that nobody is waiting
        // any more.
        QPointer<QObject> owner;
        std::function<void(const WidgetTimeline&)> done;
        QJsonObject configuration;
    };

    WidgetEntry placeholder(const WidgetContext&) const override
    {
        return entryNamed(QStringLiteral("placeholder"));
    }
    // Never calls back; these tests go through placeholder and timeline only.
    void snapshot(const WidgetContext&, QObject*, std::function<void(const WidgetEntry&)>) override {}
    void timeline(const WidgetContext& context, QObject* owner,
                  std::function<void(const WidgetTimeline&)> done) override
    {
        pending.append(Pending{owner, std::move(done), context.configuration});
    }

    void answer(int index, const QString& id, std::chrono::seconds reloadAfter = 900s)
    {
        // A copy, because done may lead to another request, and appending to pending could
        // invalidate a reference into it.
        const Pending p = pending.at(index);
        // An answer for a deleted owner is dropped, as its callback might reach into an object
        // that is gone.
        if (p.owner)
            p.done(WidgetTimeline{{entryNamed(id)}, Scheduler::shared().now().addSecs(reloadAfter.count())});
    }

    QList<Pending> pending;
};

} // namespace

TEST(TimelineRunnerTest, ShowsThePlaceholderThenTheTimelineAndReloadsWhenItSays)
{
    ScopedManualScheduler clock;
    auto provider = std::make_shared<ScriptedProvider>();
    TimelineRunner runner(provider, WidgetContext{});
    // Starts counting after construction, so showing the placeholder is not among the changes
    // counted below.
    QSignalSpy changed(&runner, &TimelineRunner::entryChanged);
    EXPECT_EQ(shown(runner), QStringLiteral("placeholder"));
    EXPECT_FALSE(runner.loaded());

    runner.reload();
    EXPECT_TRUE(runner.isLoading());
    provider->answer(0, QStringLiteral("first"));
    EXPECT_EQ(shown(runner), QStringLiteral("first"));
    EXPECT_TRUE(runner.loaded());
    EXPECT_EQ(changed.count(), 1);

    // Stops one second short of the 900, so a reload that comes early would be noticed.
    clock->advance(899s);
    EXPECT_EQ(provider->pending.size(), 1);
    clock->advance(1s);
    ASSERT_EQ(provider->pending.size(), 2) << "asked again 900 seconds after the timeline";
    // Uses a shorter delay to show that the interval comes from each timeline and is not fixed at
    // 900 seconds.
    provider->answer(1, QStringLiteral("second"), 60s);
    clock->advance(60s);
    EXPECT_EQ(provider->pending.size(), 3);
}

TEST(TimelineRunnerTest, OnlyTheNewestLoadIsShown)
{
    ScopedManualScheduler clock;
    auto provider = std::make_shared<ScriptedProvider>();
    TimelineRunner runner(provider, WidgetContext{});
    runner.reload();
    // Starts a load of its own while the first is still unanswered.
    runner.setConfiguration(QJsonObject{{"smart", false}});
    ASSERT_EQ(provider->pending.size(), 2);
    // The default is true, so a configuration that lost the key would fail here too.
    EXPECT_EQ(provider->pending[1].configuration.value("smart").toBool(true), false);

    // Answered in reverse: the late reply to the first request must neither replace the entry nor
    // schedule a reload.
    provider->answer(1, QStringLiteral("newer"));
    provider->answer(0, QStringLiteral("older"));
    EXPECT_EQ(shown(runner), QStringLiteral("newer"));
    // Only one reload is waiting: the newer timeline's.
    EXPECT_EQ(clock->pendingCount(), 1);
}

TEST(TimelineRunnerTest, NothingRunsAfterTheRunnerIsGone)
{
    ScopedManualScheduler clock;
    auto provider = std::make_shared<ScriptedProvider>();
    // Held by a raw pointer so the test can choose the moment it is destroyed. The provider lives
    // on through the shared pointer and can still be inspected.
    auto* runner = new TimelineRunner(provider, WidgetContext{});
    runner->reload();
    // Leaves a reload waiting 900 seconds ahead. If it survived the delete, pending would grow to
    // 2.
    provider->answer(0, QStringLiteral("first"));
    delete runner;
    clock->advance(900s);
    EXPECT_EQ(provider->pending.size(), 1);
}
