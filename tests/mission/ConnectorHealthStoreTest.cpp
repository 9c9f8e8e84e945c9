/*
 * Runs one ConnectorHealthStore against two local fake servers and checks when it sends a request
 * and which reply it keeps. Time moves only when a test advances the manual clock, so the
 * one-minute limit is tested to the second without waiting. The fixture's refresh() blocks until
 * the store calls back, after which a test compares the server's request count with the stored
 * health. The store keeps one health value and one time of asking, shared by whatever bases are
 * passed to it.
 */
#include "mission/ConnectorHealthStore.h"

#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QByteArray healthJson(int connected, int failing)
{
    return QByteArray(R"({"connected":)") + QByteArray::number(connected) + R"(,"failing":)" +
           QByteArray::number(failing) + R"(,"servers":[]})";
}

class ConnectorHealthStoreTest : public ::testing::Test
{
protected:
    // Gives a new id on each call, so two calls for one server yield different bases at the same
    // address.
    static HomeBase baseOn(const FakeHomeBase& server)
    {
        HomeBase b;
        b.id = QStringLiteral("health-") + HomeBase::newId().left(8);
        b.host = QStringLiteral("127.0.0.1");
        b.port = QString::number(server.port());
        return b;
    }
    // Needs the store to call back even when it sends nothing; otherwise each skipped refresh
    // would time out here.
    void refresh(const HomeBase& base, bool fresh)
    {
        bool done = false;
        m_store.refresh(base, fresh, [&done] { done = true; });
        ASSERT_TRUE(waitUntil([&done] { return done; }));
    }
    // Requests are found by path without the query, so fresh and ordinary ones are counted
    // together.
    qsizetype asked(const FakeHomeBase& server) const { return server.requests("/connectors/health").size(); }

    TempHome m_home;
    ScopedManualScheduler m_clock;
    FakeHomeBase m_a;
    FakeHomeBase m_b;
    ConnectorHealthStore m_store;
};

} // namespace

TEST_F(ConnectorHealthStoreTest, AsksAtMostOnceAMinuteUnlessFresh)
{
    m_a.reply("GET", "/connectors/health", FakeReply::ok(healthJson(3, 0)));
    const HomeBase a = baseOn(m_a);
    EXPECT_FALSE(m_store.health());

    refresh(a, false); // the first call ever goes out
    EXPECT_EQ(asked(m_a), 1);
    ASSERT_TRUE(m_store.health());
    EXPECT_EQ(m_store.health()->connected, 3);
    EXPECT_EQ(m_store.asked(), m_clock->now());

    const struct
    {
        // Time since the previous step, not since the start. The steps fall at 30, 60, 61, 62 and
        // 72 s; the request at 61 s restarts the minute, and the last step is only 10 s after the
        // fresh one.
        std::chrono::milliseconds after;
        bool fresh;
        qsizetype total;
    } steps[] = {
        {30s, false, 1}, {30s, false, 1}, // exactly 60 s after: still too soon
        {1s, false, 2},                   // 61 s
        {1s, true, 3},                    // fresh always goes out
        {10s, false, 3},
    };
    for (const auto& s : steps) {
        m_clock->advance(s.after);
        refresh(a, s.fresh);
        EXPECT_EQ(asked(m_a), s.total);
    }
    EXPECT_EQ(m_a.requests("/connectors/health").last().target, QByteArray("/connectors/health?fresh=1"));
}

TEST_F(ConnectorHealthStoreTest, FailuresAreSilentButStillCountAsAsking)
{
    m_a.reply("GET", "/connectors/health", FakeReply::ok(healthJson(1, 1)));
    const HomeBase a = baseOn(m_a);
    refresh(a, true);
    // Created after the first refresh, so it records only signals caused by the failures below.
    QSignalSpy changed(&m_store, &ConnectorHealthStore::healthChanged);

    // The body is readable on purpose: 9 must not be stored, because the status already makes this
    // a failure.
    m_a.reply("GET", "/connectors/health", FakeReply::withStatus(500, healthJson(9, 9)));
    m_clock->advance(61s);
    refresh(a, false);
    EXPECT_EQ(m_store.health()->connected, 1);
    m_clock->advance(10s);
    refresh(a, false);
    EXPECT_EQ(asked(m_a), 2);
    EXPECT_EQ(changed.size(), 0);

    // A base without an address sends nothing but still moves the time.
    m_clock->advance(61s);
    refresh(HomeBase(), false);
    EXPECT_EQ(m_store.asked(), m_clock->now());
    m_clock->advance(30s);
    // The last real request was 101 s ago, but the ask without an address was 30 s ago, and that
    // one counts.
    refresh(a, false);
    EXPECT_EQ(asked(m_a), 2);
}

TEST_F(ConnectorHealthStoreTest, OneStoreForEveryBase)
{
    m_a.reply("GET", "/connectors/health", FakeReply::ok(healthJson(1, 0)));
    m_b.reply("GET", "/connectors/health", FakeReply::ok(healthJson(2, 0)));
    refresh(baseOn(m_a), false);
    // Another base within the same minute is held back too, so the first base's count stays in
    // place.
    refresh(baseOn(m_b), false);
    EXPECT_EQ(asked(m_b), 0);
    EXPECT_EQ(m_store.health()->connected, 1);
    refresh(baseOn(m_b), true);
    EXPECT_EQ(m_store.health()->connected, 2);
}

TEST_F(ConnectorHealthStoreTest, AClockSetBackWaitsUntilItPassesTheMinute)
{
    m_a.reply("GET", "/connectors/health", FakeReply::ok(healthJson(1, 0)));
    const HomeBase a = baseOn(m_a);
    refresh(a, false);
    // The time since the last ask is now -3600 s, which must not count as more than a minute. The
    // next jump of 3661 s lands 61 s after that ask.
    m_clock->setNow(m_clock->now().addSecs(-3600));
    refresh(a, false);
    EXPECT_EQ(asked(m_a), 1);
    m_clock->setNow(m_clock->now().addSecs(3600 + 61));
    refresh(a, false);
    EXPECT_EQ(asked(m_a), 2);
}

TEST_F(ConnectorHealthStoreTest, OnlyTheNewestRequestsReplyIsApplied)
{
    QList<FakeHomeBase::Responder> held;
    m_a.handle("GET", "/connectors/health",
               [&held](const FakeRequest&, FakeHomeBase::Responder r) { held.append(r); });
    const HomeBase a = baseOn(m_a);
    int finished = 0;
    // Both calls are fresh, so the second goes out although the clock stands still.
    m_store.refresh(a, true, [&finished] { ++finished; });
    m_store.refresh(a, true, [&finished] { ++finished; });
    ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }));
    held[1](FakeReply::ok(healthJson(2, 0)));
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    held[0](FakeReply::ok(healthJson(1, 5)));
    // The outdated request still calls back, which shows its reply was handled before the value is
    // checked.
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(m_store.health()->connected, 2);
}
