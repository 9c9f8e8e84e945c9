/*
 * Checks the agents widget from the order of its rows up to the timeline its provider hands out.
 * The first tests build chats by hand and look at sorting, counts and relevance. The fixture then
 * runs fake home bases on local ports, publishes them through WidgetEnvironment and waits for
 * loadAgentsEntry to call back with one merged entry. Replies and published bases must be set up
 * before loading, since the load works from what it finds then.
 */
#include "widget/Entry.h"

#include "support/FakeHomeBase.h"
#include "support/Wait.h"
#include "widget/Provider.h"
#include "WidgetEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The id doubles as the title, and without atMs the chat has no time at all, which sorts
// differently from an early time.
Chat row(const QString& id, Dot dot, std::optional<qint64> atMs = std::nullopt)
{
    Chat c;
    c.id = id;
    c.title = id;
    c.dot = dot;
    if (atMs)
        c.at = QDateTime::fromMSecsSinceEpoch(*atMs, Qt::UTC);
    return c;
}

QStringList ids(const QList<Chat>& chats)
{
    QStringList out;
    for (const Chat& c : chats)
        out.append(c.id);
    return out;
}

} // namespace

TEST(EntryTest, RowsGoMostUrgentFirstThenNewestFirst)
{
    QList<Chat> chats = {row("none", Dot::none, 9000),     row("w-old", Dot::working, 1000),
                         row("w-none", Dot::working),      row("open", Dot::open, 5000),
                         row("w-new", Dot::working, 2000), row("allow", Dot::allow),
                         row("w-none-2", Dot::working)};
    // The sort has to be stable because w-none and w-none-2 compare equal and must keep their
    // order. The dot decides before the time: "none" has the newest time, 9000, and still comes
    // last, while "allow" has no time and comes first. Within one dot, rows without a time follow
    // those with one.
    std::stable_sort(chats.begin(), chats.end(), chatOrder);
    EXPECT_EQ(ids(chats), QStringList({"allow", "w-new", "w-old", "w-none", "w-none-2", "open", "none"}));
}

TEST(EntryTest, RelevanceFollowsWhatNeedsTheUser)
{
    struct Case
    {
        int allow;
        int active;
        int quiet;
        bool online;
        // One waiting chat gives 100 whatever else is there. Active chats give 31 for one but only
        // 50 for 25, so the score stops growing with the count. Quiet chats add nothing to the 2
        // of an empty online entry. Being offline halves each of these: 100 to 50, 50 to 25, 2 to
        // 1.
        float score;
    };
    const Case cases[] = {
        {1, 5, 0, true, 100}, {1, 0, 0, false, 50}, {0, 25, 0, true, 50}, {0, 25, 0, false, 25},
        {0, 1, 3, true, 31},  {0, 0, 0, true, 2},   {0, 0, 0, false, 1},  {0, 0, 4, true, 2},
    };
    for (const Case& c : cases) {
        Entry e;
        e.online = c.online;
        for (int i = 0; i < c.allow; ++i)
            e.chats.append(row(QString::number(i), Dot::allow));
        // Working and open rows alternate, so 25 active chats are 13 working and 12 open, and
        // activeCount must count both kinds.
        for (int i = 0; i < c.active; ++i)
            e.chats.append(row(QString::number(i), i % 2 ? Dot::open : Dot::working));
        for (int i = 0; i < c.quiet; ++i)
            e.chats.append(row(QString::number(i), Dot::none));
        EXPECT_EQ(e.allowCount(), c.allow);
        EXPECT_EQ(e.activeCount(), c.active);
        EXPECT_EQ(e.relevance(), (TimelineEntryRelevance{c.score, 900s}))
            << c.allow << " " << c.active << " " << c.online;
    }
}

TEST(EntryTest, TheSampleIsFixed)
{
    const Entry& sample = Entry::sample();
    // Equal addresses show that one shared object is returned, not a fresh copy for each call.
    EXPECT_EQ(&sample, &Entry::sample());
    EXPECT_TRUE(sample.online);
    EXPECT_EQ(sample.usage, QStringLiteral("Claude 5h 42% · wk 61%"));
    ASSERT_EQ(sample.chats.size(), 3);
    EXPECT_EQ(ids(sample.chats), QStringList({"a", "b", "c"}));
    EXPECT_EQ(sample.chats[0].note, QStringLiteral("Allow: Bash rm ~/scan-inbox/old.pdf"));
    EXPECT_EQ(sample.chats[1].dot, Dot::open);
    EXPECT_EQ(sample.chats[2].badge, QStringLiteral("SONNET"));
    EXPECT_FALSE(sample.chats[2].note);
}

class LoadAgentsEntryTest : public ::testing::Test
{
protected:
    // Turns the asynchronous load into a plain call by waiting for the callback. If none arrives
    // the test is marked as failed and gets a default entry, so the value is not read before it
    // exists.
    Entry load()
    {
        Captured<Entry> got;
        loadAgentsEntry(&m_context, got.callback());
        EXPECT_TRUE(got.wait());
        return got.has() ? got.value() : Entry{};
    }

    // Members are built in this order and destroyed in reverse, so the environment is there before
    // the fake bases and outlives them, and m_context goes first.
    WidgetEnvironment m_env;
    FakeHomeBase m_mac;
    FakeHomeBase m_studio;
    FakeHomeBase m_locked;
    QObject m_context;
};

TEST_F(LoadAgentsEntryTest, NoPublishedBaseMeansOfflineWithoutRequests)
{
    const Entry entry = load();
    EXPECT_TRUE(entry.chats.isEmpty());
    EXPECT_FALSE(entry.online);
    EXPECT_FALSE(entry.usage);
    // This is the 2 of an entry without chats, halved for being offline.
    EXPECT_EQ(entry.relevance().score, 1);
    EXPECT_EQ(entry.date, m_env.clock->now());
}

TEST_F(LoadAgentsEntryTest, GathersEveryBaseAndMarksTheEntryOfflineWhenOneFails)
{
    m_mac.reply("GET", "/sessions",
                FakeReply::ok(
                    R"({"sessions":[{"id":"m1","kind":"claude","title":"Mac work","open":true,"replyAt":5000},
                                              {"id":"m2","kind":"claude","title":"Quiet"}]})"));
    m_mac.reply("GET", "/usage",
                FakeReply::ok(R"({"claude":{"fiveHour":{"percent":42},"week":{"percent":61}}})"));
    m_studio.reply(
        "GET", "/sessions",
        FakeReply::ok(R"({"sessions":[{"id":"s1","kind":"grok","title":"Needs you","activity":"permission"},
                                                 {"id":"s2","kind":"claude","title":"Busy","activity":"working"}]})"));
    // This answer would only show up if the studio base were asked, which the checks on its
    // request log rule out.
    m_studio.reply("GET", "/usage", FakeReply::ok(R"({"grok":{"percent":1}})"));
    // The body is a valid empty list, so only the status can make this base count as failed.
    m_locked.reply("GET", "/sessions", FakeReply::withStatus(401, R"({"sessions":[]})"));
    // The studio base is published before mac and two failing ones lie around them, so neither
    // position nor a neighbour's failure may cost a base its rows.
    WidgetEnvironment::publish({WidgetEnvironment::base("studio", m_studio.port(), "t"),
                                WidgetEnvironment::base("refusing", FakeHomeBase::refusingPort()),
                                WidgetEnvironment::base("mac", m_mac.port()),
                                WidgetEnvironment::base("locked", m_locked.port())});

    const Entry entry = load();
    // The rows of both bases are sorted as one list: permission, working, open, then quiet. The
    // studio rows carry their base in the id and the mac rows do not.
    EXPECT_EQ(ids(entry.chats), QStringList({"studio/s1", "studio/s2", "m1", "m2"}));
    EXPECT_FALSE(entry.online) << "one base refused and one answered 401";
    EXPECT_EQ(entry.usage, QStringLiteral("Claude 5h 42% · wk 61%"));
    EXPECT_EQ(entry.allowCount(), 1);
    // These are s2, which is working, and m1, which is open. The waiting s1 is counted by
    // allowCount alone.
    EXPECT_EQ(entry.activeCount(), 2);
    EXPECT_EQ(entry.relevance().score, 50) << "100, halved for being offline";
    // Only this computer's base is asked for its usage.
    EXPECT_EQ(m_mac.requests("/usage").size(), 1);
    EXPECT_TRUE(m_studio.requests("/usage").isEmpty());
    EXPECT_TRUE(m_locked.requests("/usage").isEmpty());
}

TEST_F(LoadAgentsEntryTest, AllBasesAnsweringIsOnlineEvenWithNoChats)
{
    m_mac.reply("GET", "/sessions", FakeReply::ok(R"({"sessions":[]})"));
    // A failed usage request only leaves the usage out. Whether the entry is online depends on the
    // session lists.
    m_mac.reply("GET", "/usage", FakeReply::withStatus(500));
    m_studio.reply("GET", "/sessions", FakeReply::ok(R"({"sessions":[]})"));
    WidgetEnvironment::publish(
        {WidgetEnvironment::base("mac", m_mac.port()), WidgetEnvironment::base("studio", m_studio.port())});
    const Entry entry = load();
    EXPECT_TRUE(entry.online);
    EXPECT_TRUE(entry.chats.isEmpty());
    EXPECT_FALSE(entry.usage);
    EXPECT_EQ(entry.relevance().score, 2);
}

TEST_F(LoadAgentsEntryTest, TheProviderAsksAgainAfter900Seconds)
{
    m_mac.reply("GET", "/sessions", FakeReply::ok(R"({"sessions":[]})"));
    WidgetEnvironment::publish({WidgetEnvironment::base("mac", m_mac.port())});
    Provider provider;
    Captured<WidgetTimeline> got;
    provider.timeline(WidgetContext{}, &m_context, got.callback());
    ASSERT_TRUE(got.wait());
    ASSERT_EQ(got->entries.size(), 1);
    // The reload time is counted from the test's clock, so it can be compared exactly.
    EXPECT_EQ(got->reloadAfter, m_env.clock->now().addSecs(900));

    // The gallery's preview is the sample, at once and without a request.
    m_mac.clearLog();
    Captured<WidgetEntry> preview;
    provider.snapshot(WidgetContext{WidgetFamily::small, true, {}}, &m_context, preview.callback());
    // There is no wait here on purpose: the callback must have run before snapshot returns.
    ASSERT_TRUE(preview.has());
    EXPECT_EQ(std::get<Entry>(preview.value()), Entry::sample());
    EXPECT_EQ(std::get<Entry>(provider.placeholder(WidgetContext{})), Entry::sample());
    // The log was cleared after the timeline was loaded, so a request seen here could only come
    // from the snapshot or the placeholder.
    EXPECT_TRUE(m_mac.requests().isEmpty());
}
