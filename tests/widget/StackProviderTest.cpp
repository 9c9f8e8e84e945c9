/*
 * Tests how a stack of screens picks the one to show, from the configured list through
 * loadStackEntry to the timeline that StackProvider hands out. Fake replies to /mission and
 * /sessions supply the data, and screens without data drop out. The rest are ordered by urgency or
 * left as configured, and a pick stored by StackFlip within the last 1800 seconds overrides the
 * first place. The pick and its time live in the shared key-value store, so the fixture's clock
 * and the order of picks and loads decide each outcome.
 */
#include "widget/StackProvider.h"

#include "platform/AppPaths.h"
#include "support/FakeHomeBase.h"
#include "support/Wait.h"
#include "widget/SnapLoader.h"
#include "widget/StackConfig.h"
#include "widget/StackFlip.h"
#include "WidgetEnvironment.h"
#include "FixedZone.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Mail waiting (41), nothing due (today 10), so mail is the most urgent screen after chats that
// wait for an answer.
const QByteArray kMission = R"({"email":[{"title":"Invoice"}],"mocs":[{"label":"Health"}]})";

class StackProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Freezes the time from which the age of a pick and the reload time are worked out.
        m_env.clock->setNow(QDateTime(QDate(2027, 1, 15), QTime(12, 0), Qt::LocalTime));
        // Both endpoints answer well by default; a test that needs a failure replaces the reply
        // before it loads.
        m_base.reply("GET", "/mission", FakeReply::ok(kMission));
        m_base.reply(
            "GET", "/sessions",
            FakeReply::ok(
                R"({"sessions":[{"id":"c1","kind":"claude","title":"Needs you","activity":"permission"}]})"));
        WidgetEnvironment::publish({WidgetEnvironment::base("mac", m_base.port())});
    }

    ScreenEntry load(const QList<Screen>& screens, bool smart = true)
    {
        // Waits for the callback; on a timeout it records a failure and returns a default entry,
        // so dereferencing that entry's stack afterwards is not covered.
        Captured<ScreenEntry> got;
        loadStackEntry(screens, smart, &m_context, got.callback());
        EXPECT_TRUE(got.wait());
        return got.has() ? got.value() : ScreenEntry{};
    }

    // StackFlip stamps a pick with the clock's current time, so the clock is moved back for the
    // flip and then restored. pick(mocs, 1799) at 12:00:00 is stored as made at 11:30:01.
    void pick(Screen screen, qint64 secondsAgo)
    {
        const QDateTime now = m_env.clock->now();
        m_env.clock->setNow(now.addSecs(-secondsAgo));
        StackFlip{toString(screen)}.perform();
        m_env.clock->setNow(now);
    }

    FixedZone m_zone;
    WidgetEnvironment m_env;
    FakeHomeBase m_base;
    QObject m_context;
};

} // namespace

TEST_F(StackProviderTest, TheMostUrgentScreenComesFirstWithArrowsToItsNeighbours)
{
    const ScreenEntry e = load({Screen::today, Screen::email, Screen::mocs});
    // Today is first in the list, but email scores 41 against its 10.
    EXPECT_EQ(e.screen, Screen::email);
    ASSERT_TRUE(e.stack);
    // The fields are previous, next, position and total. Email is first of three, so its previous
    // screen wraps round to the last, mocs.
    EXPECT_EQ(*e.stack, (StackNav{Screen::mocs, Screen::today, 1, 3})) << "order: email 41, today 10, mocs 1";
    // The score goes with a duration of 900 seconds, the same span after which the provider's
    // timeline asks to be reloaded.
    EXPECT_EQ(e.relevance, (TimelineEntryRelevance{41, 900s}));
    EXPECT_TRUE(m_base.requests("/sessions").isEmpty()) << "no agents screen, no chats asked";

    // In the configured order, a more urgent screen later in the list stays there.
    const ScreenEntry ordered = load({Screen::mocs, Screen::email, Screen::email, Screen::today}, false);
    EXPECT_EQ(ordered.screen, Screen::mocs);
    // Without the repeat the order is mocs, email, today: the first screen's previous one is today
    // and its next one email.
    EXPECT_EQ(*ordered.stack, (StackNav{Screen::today, Screen::email, 1, 3}))
        << "the repeated screen counts once";
    EXPECT_EQ(ordered.relevance->score, 41) << "the stack's relevance is its most urgent screen's";
}

TEST_F(StackProviderTest, TheAgentsScreenComesFromTheChats)
{
    const ScreenEntry e = load({Screen::agents});
    EXPECT_EQ(e.screen, Screen::agents);
    // The one chat has the activity "permission", so it is counted as waiting for an answer and
    // its line is marked with warn.
    EXPECT_EQ(e.count, 1);
    EXPECT_EQ(e.countLabel, QStringLiteral("need Allow"));
    ASSERT_EQ(e.lines.size(), 1);
    EXPECT_EQ(e.lines.first().title, QStringLiteral("Needs you"));
    EXPECT_EQ(e.lines.first().tag, QStringLiteral("CLAUDE"));
    EXPECT_TRUE(e.lines.first().warn);
    // In a stack of one, both neighbours are the screen itself.
    EXPECT_EQ(*e.stack, (StackNav{Screen::agents, Screen::agents, 1, 1}));
    EXPECT_EQ(e.relevance->score, 100);
    EXPECT_TRUE(m_base.requests("/mission").isEmpty()) << "only agents: the snapshot is never asked for";

    // An offline agents entry with no chats says so.
    Entry offline;
    // Calls agentsScreenEntry directly. With the same empty chat list, only the online flag
    // decides which text is shown.
    EXPECT_EQ(agentsScreenEntry(offline).empty, QStringLiteral("Can't reach the home base."));
    offline.online = true;
    EXPECT_EQ(agentsScreenEntry(offline).empty, QStringLiteral("No chats."));
}

TEST_F(StackProviderTest, APickHoldsFor1800Seconds)
{
    const QList<Screen> screens{Screen::today, Screen::email, Screen::mocs};
    // One second before the pick runs out.
    pick(Screen::mocs, 1799);
    ScreenEntry e = load(screens);
    EXPECT_EQ(e.screen, Screen::mocs);
    // The pick changes the position, not the order, which stays email, today, mocs. Mocs is third,
    // so its next screen wraps round to email.
    EXPECT_EQ(*e.stack, (StackNav{Screen::today, Screen::email, 3, 3}));
    EXPECT_EQ(e.relevance->score, 41);

    // Replaces the earlier pick. At exactly 1800 seconds it no longer holds and the most urgent
    // screen is back.
    pick(Screen::mocs, 1800);
    EXPECT_EQ(load(screens).screen, Screen::email);

    // A pick of a screen this stack does not show, or whose data did not come, selects the first.
    pick(Screen::skills, 10);
    EXPECT_EQ(load(screens).screen, Screen::email);
    // Written straight to the store because StackFlip would not store it. The time of the pick
    // made 10 seconds ago still stands, so it is the unknown name "Email", not its age, that makes
    // the pick fail.
    KeyValueStore::group().setValue(QStringLiteral("stackPick"), QStringLiteral("Email"));
    EXPECT_EQ(load(screens).screen, Screen::email);
}

TEST_F(StackProviderTest, ScreensWithoutDataAreLeftOut)
{
    // Email and today both need the snapshot, and no load in this test has saved one, so only
    // agents has data. The pick of email, though 5 seconds old, therefore has nothing to select.
    m_base.reply("GET", "/mission", FakeReply::withStatus(503));
    pick(Screen::email, 5);
    const ScreenEntry e = load({Screen::email, Screen::agents, Screen::today});
    EXPECT_EQ(e.screen, Screen::agents);
    EXPECT_EQ(e.stack->total, 1);

    // No data at all: the first screen, asking the user to open the app, without arrows.
    m_base.reply("GET", "/sessions", FakeReply::withStatus(500));
    const ScreenEntry none = load({Screen::email, Screen::today});
    EXPECT_EQ(none.screen, Screen::email);
    EXPECT_EQ(none.empty, QStringLiteral("Open Quorrel to load this."));
    EXPECT_FALSE(none.stack);
    EXPECT_FALSE(none.online);
    EXPECT_FALSE(none.relevance);
}

TEST_F(StackProviderTest, AnEmptyConfigurationStacksEveryScreenAgentsLast)
{
    const ScreenEntry e = load({}, false);
    EXPECT_EQ(e.screen, Screen::today);
    // Today is first, so its previous screen is the last of the 13, agents.
    EXPECT_EQ(*e.stack, (StackNav{Screen::agents, Screen::email, 1, 13}));
    EXPECT_EQ(StackConfig().screens.first(), Screen::agents)
        << "while the default configuration lists it first";
    EXPECT_EQ(StackConfig().screens.size(), 13);
    EXPECT_TRUE(StackConfig().smart);
}

TEST_F(StackProviderTest, FlipsStoreTheLastPickAndItsTime)
{
    StackFlip{QStringLiteral("email")}.perform();
    // Separates the two flips in time, so the stored time can only match if the second flip wrote
    // it.
    m_env.clock->advance(5s);
    StackFlip{QStringLiteral("ingestLog")}.perform();
    EXPECT_EQ(KeyValueStore::group().string(QStringLiteral("stackPick")), QStringLiteral("ingestLog"));
    // Kept in seconds as a double while the clock counts milliseconds: 5000 ms is stored as 5.0.
    EXPECT_EQ(KeyValueStore::group().number(QStringLiteral("stackPickAt")),
              double(m_env.clock->nowMs()) / 1000.0);
    EXPECT_EQ(recentStackPick(), QStringLiteral("ingestLog"));
    // Only a screen's raw value is ever stored.
    StackFlip{QStringLiteral("Ingest Log")}.perform();
    // Neither the display name nor an empty string is a raw value, so the earlier pick stays in
    // the store.
    StackFlip{QString()}.perform();
    EXPECT_EQ(KeyValueStore::group().string(QStringLiteral("stackPick")), QStringLiteral("ingestLog"));
}

TEST_F(StackProviderTest, TheProviderServesPlaceholderAndTimeline)
{
    StackProvider provider;
    // std::get throws if the provider returns another kind of entry, which fails the test.
    const ScreenEntry placeholder = std::get<ScreenEntry>(provider.placeholder(WidgetContext{}));
    EXPECT_EQ(placeholder.screen, Screen::today);
    EXPECT_EQ(*placeholder.stack, (StackNav{Screen::vault, Screen::messages, 1, 13}));

    // Smart order is off, so mocs must come first although email is more urgent. That shows the
    // timeline obeys the configuration passed as JSON in its context.
    const StackConfig config{{Screen::mocs, Screen::email}, false};
    Captured<WidgetTimeline> got;
    provider.timeline(WidgetContext{WidgetFamily::medium, false, config.toJson()}, &m_context,
                      got.callback());
    ASSERT_TRUE(got.wait());
    EXPECT_EQ(std::get<ScreenEntry>(got->entries.first()).screen, Screen::mocs);
    // 900 seconds after noon, so the next load is due at 12:15.
    EXPECT_EQ(got->reloadAfter, m_env.clock->now().addSecs(900));
    EXPECT_EQ(StackConfig::fromJson(config.toJson()), config);
    // Bad values are dropped one by one rather than failing the configuration: "nope" and 3 leave
    // the list, and a smart value that is not a bool falls back to true.
    EXPECT_EQ(StackConfig::fromJson(QJsonObject{{"screens", QJsonArray{"email", "nope", 3}}, {"smart", "x"}}),
              (StackConfig{{Screen::email}, true}));
}
