/*
 * Checks when the feed socket opens, retries, pings and stays quiet, against a WebSocket server on
 * this machine. The fixture gives the socket a base with a token and notes incoming feeds and jobs
 * as short strings. Two kinds of time are in play: traffic takes real time and is awaited with
 * waitUntil, while retry delays and pings run on the manual clock and move with advance(). A test
 * therefore waits for the network first and moves the clock after that.
 */
#include "mission/MissionFeedSocket.h"

#include "MissionFixtures.h"
#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QWebSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace MissionFixtures;

namespace {

class MissionFeedSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HomeBase b;
        b.id = QStringLiteral("mac");
        b.host = QStringLiteral("127.0.0.1");
        b.port = QString::number(server.port());
        b.token = QStringLiteral("secret");
        socket.setBase(b);
        // Notes the id of the first mail, so a feed sent here needs at least one; a feed with tag
        // a is noted as mail-a.
        QObject::connect(&socket, &MissionFeedSocket::missionReceived, &socket,
                         [this](const Mission& m) { feeds.append(m.email.first().id); });
        QObject::connect(&socket, &MissionFeedSocket::jobReceived, &socket,
                         [this](const MissionJob& j) { jobs.append(j.id + QLatin1Char(':') + j.state); });
        // A stopped socket ignores connect(), so the stop is lifted before a test starts.
        socket.setStopped(false);
    }
    // Counts attempts to open a socket, refused ones included, since each begins as an HTTP
    // request.
    qsizetype upgrades() const { return server.requests("/mission").size(); }
    // Waits until the failure of the current socket has scheduled its reconnect.
    bool waitForReconnect()
    {
        return waitUntil([this] { return socket.reconnectPending(); });
    }

    TempHome home;
    ScopedManualScheduler clock;
    FakeHomeBase server;
    MissionFeedSocket socket;
    QStringList feeds;
    QStringList jobs;
};

QString frame(const QJsonObject& o)
{
    return QString::fromUtf8(Json::compact(o));
}

} // namespace

TEST_F(MissionFeedSocketTest, ReconnectsAfterDoublingDelaysUpTo30Seconds)
{
    server.refuseUpgrade("/mission", 403);
    socket.connect();
    // Each delay doubles the last up to the cap: after 16000 comes 30000 rather than 32000, and
    // there it stays.
    const qint64 expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (qint64 delay : expected) {
        ASSERT_TRUE(waitForReconnect());
        EXPECT_FALSE(socket.live());
        EXPECT_EQ(clock->msUntilNext(), delay);
        // Taken before the clock moves, so one more request shows that the end of this delay led
        // to a new attempt.
        const qsizetype before = upgrades();
        clock->advance(std::chrono::milliseconds(delay));
        ASSERT_TRUE(waitUntil([&] { return upgrades() == before + 1; }));
    }

    // A feed frame brings the next delay back to 1 s.
    server.allowUpgrade("/mission");
    // Accepts, sends one feed and closes, so that the socket has to schedule a retry after a
    // success.
    server.handleSocket("/mission", [](QWebSocket* ws, const FakeRequest&) {
        ws->sendTextMessage(frame({{"type", "mission"}, {"data", feed(QStringLiteral("a"))}}));
        ws->close();
    });
    ASSERT_TRUE(waitForReconnect());
    // The seventh retry was refused as well, so the pending delay is still the full 30 s.
    clock->advance(30s);
    ASSERT_TRUE(waitUntil([this] { return !feeds.isEmpty(); }));
    ASSERT_TRUE(waitForReconnect());
    // Without the reset by the feed this would be 30000 again.
    EXPECT_EQ(clock->msUntilNext(), 1000);
}

TEST_F(MissionFeedSocketTest, ReadsFeedsAndJobsAndDropsEverythingElse)
{
    socket.connect();
    ASSERT_TRUE(waitUntil([this] { return server.sockets("/mission").size() == 1; }));
    EXPECT_EQ(server.requests("/mission").first().header("Authorization"), QByteArray("Bearer secret"));

    QJsonObject broken = feed(QStringLiteral("broken"));
    // A feed without freshness can't be decoded and has to be dropped as a whole.
    broken.remove(QStringLiteral("freshness"));
    server.sendText("/mission", frame({{"type", "mission"}, {"data", broken}}));
    server.sendText("/mission", frame({{"type", "mission"}}));
    server.sendText("/mission", frame({{"type", "job"}}));
    server.sendText("/mission", frame({{"type", "pong"}}));
    server.sendText("/mission", QStringLiteral("not json"));
    server.sendBinary("/mission", "\x01\x02");
    // The good job goes last. Frames on one socket arrive in order, so once it is here the six bad
    // ones before it have been dealt with, and the empty feeds list means that they were dropped
    // rather than late.
    server.sendText("/mission",
                    frame({{"type", "job"}, {"job", job(QStringLiteral("j1"), QStringLiteral("running"))}}));
    ASSERT_TRUE(waitUntil([this] { return !jobs.isEmpty(); }));
    // A job does not make the socket live; the feed sent next does, even with an unknown key in
    // its frame.
    EXPECT_FALSE(socket.live());
    EXPECT_TRUE(feeds.isEmpty());
    EXPECT_EQ(jobs, QStringList{QStringLiteral("j1:running")});

    server.sendText("/mission",
                    frame({{"type", "mission"}, {"data", feed(QStringLiteral("ok"))}, {"extra", 1}}));
    ASSERT_TRUE(waitUntil([this] { return socket.live(); }));
    EXPECT_EQ(feeds, QStringList{QStringLiteral("mail-ok")});
}

TEST_F(MissionFeedSocketTest, PingsEvery25SecondsWhileItHasASocket)
{
    socket.connect();
    ASSERT_TRUE(waitUntil([this] { return server.sockets("/mission").size() == 1; }));
    clock->advance(24s);
    EXPECT_TRUE(server.frames("/mission").isEmpty());
    // 24 s and 1 s make the first period of 25 s; the next ping needs a full 25 s more.
    clock->advance(1s);
    ASSERT_TRUE(waitUntil([this] { return server.frames("/mission").size() == 1; }));
    EXPECT_EQ(server.frames("/mission").first().text(), QStringLiteral("{\"type\":\"ping\"}"));
    clock->advance(25s);
    ASSERT_TRUE(waitUntil([this] { return server.frames("/mission").size() == 2; }));
}

TEST_F(MissionFeedSocketTest, AStoppedSocketNeitherReconnectsNorPings)
{
    socket.connect();
    ASSERT_TRUE(waitUntil([this] { return server.sockets("/mission").size() == 1; }));
    socket.stop();
    // The close reaches the base with "going away".
    ASSERT_TRUE(waitUntil([this] { return server.sockets("/mission").isEmpty(); }));
    EXPECT_FALSE(socket.reconnectPending());
    // 120 s is well past the longest retry delay of 30 s and more than four ping periods, so a
    // timer left running would have fired.
    clock->advance(120s);
    // A condition that is never true just runs the event loop for 50 ms, time for an unwanted
    // request to reach the server.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(upgrades(), 1);
    EXPECT_TRUE(server.frames("/mission").isEmpty());

    // Stopped sockets do not open either.
    socket.connect();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(upgrades(), 1);
}

TEST_F(MissionFeedSocketTest, AReconnectDroppedByARestartOpensNoSecondSocket)
{
    server.refuseUpgrade("/mission", 403);
    socket.connect();
    ASSERT_TRUE(waitForReconnect());
    server.allowUpgrade("/mission");
    // What a restart does: drop the pending reconnect, then open anew.
    socket.cancelReconnect();
    socket.disconnect();
    socket.connect();
    ASSERT_TRUE(waitUntil([this] { return server.sockets("/mission").size() == 1; }));
    // The dropped retry was due after 1 s. The count of 2 is the refused attempt and the new
    // socket; a third would come from the old timer.
    clock->advance(60s);
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(upgrades(), 2);
}
