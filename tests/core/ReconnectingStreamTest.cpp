/*
 * Checks a stream that outlives its sockets, against a local server and a clock moved by hand.
 * Frames sent without a socket wait in the outbox, open() hands them to a new socket, and frames
 * that socket fails to send return to the outbox. Reconnecting is left to the owner: failed
 * reports the loss, scheduleReconnect starts a growing wait, and reconnectDue says when to open
 * again. Network events are awaited with waitUntil, while timers fire when the clock is advanced.
 */
#include "core/ReconnectingStream.h"

#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QByteArray kStreamPath = "/mission";

class ReconnectingStreamTest : public ::testing::Test
{
protected:
    ReconnectingStreamTest()
    {
        // Notes the close code as the server sees it, which tells a socket closed on purpose from
        // one that was lost.
        server.handleSocket(kStreamPath, [this](QWebSocket* ws, const FakeRequest&) {
            QObject::connect(ws, &QWebSocket::disconnected, &server,
                             [this, ws] { serverCloseCodes.append(int(ws->closeCode())); });
        });
    }

    HttpRequest request() const
    {
        HttpRequest r;
        r.url = server.wsUrl(kStreamPath);
        r.timeout = 60s;
        return r;
    }

    QStringList framesAtServer() const
    {
        QStringList out;
        // Frames of earlier sockets stay in this list, so the counts in the tests add up across
        // reconnects.
        for (const FakeFrame& f : server.frames(kStreamPath))
            out << f.text();
        return out;
    }

    QList<int> serverCloseCodes;
    // Declared before the stream, so the manual clock is in place when the stream is built and
    // outlives it.
    ScopedManualScheduler clock;
    FakeHomeBase server;
    ReconnectingStream stream;
    QSignalSpy failures{&stream, &ReconnectingStream::failed};
    QSignalSpy messages{&stream, &ReconnectingStream::messageReceived};
    QSignalSpy due{&stream, &ReconnectingStream::reconnectDue};
};

} // namespace

TEST_F(ReconnectingStreamTest, FramesWaitForASocketAndThoseItFailsToSendWaitForTheNext)
{
    stream.send(QStringLiteral("one"));
    // Without a socket this frame is dropped, not queued, so the outbox holds just the two others.
    stream.sendWhileOpen(QStringLiteral("pong"));
    stream.send(QStringLiteral("two"));
    EXPECT_EQ(stream.outbox(), (QStringList{"one", "two"}));

    stream.open(request());
    EXPECT_TRUE(stream.outbox().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return framesAtServer().size() == 2; }));
    EXPECT_EQ(framesAtServer(), (QStringList{"one", "two"}));

    // A socket that never opens fails the frame it holds: the frame waits, the failure is told once.
    HttpRequest refused = request();
    refused.url = QUrl(QStringLiteral("ws://127.0.0.1:%1/mission").arg(FakeHomeBase::refusingPort()));
    stream.open(refused);
    stream.send(QStringLiteral("three"));
    ASSERT_TRUE(waitUntil([&] { return failures.count() == 1; }));
    // Lets events still queued arrive, so that a second report of the same failure would be
    // counted below.
    flushEvents();
    EXPECT_EQ(failures.count(), 1);
    EXPECT_FALSE(stream.hasSocket());
    EXPECT_EQ(stream.outbox(), QStringList{"three"});
    // The replaced socket was closed as going away, and nothing of it was told as a failure.
    ASSERT_TRUE(waitUntil([&] { return serverCloseCodes.size() == 1; }));
    EXPECT_EQ(serverCloseCodes.first(), WebSocketCloseCode::goingAway);

    stream.open(request());
    ASSERT_TRUE(waitUntil([&] { return framesAtServer().size() == 3; }));
    EXPECT_EQ(framesAtServer().last(), QStringLiteral("three"));
}

TEST_F(ReconnectingStreamTest, OnlyTheCurrentSocketIsHeard)
{
    stream.open(request());
    ASSERT_TRUE(waitUntil([&] { return server.sockets(kStreamPath).size() == 1; }));
    // What the first socket's peer says as it is replaced, and its close, reach nobody.
    server.sockets(kStreamPath).first()->sendTextMessage(QStringLiteral("late"));
    stream.open(request());
    ASSERT_TRUE(waitUntil([&] { return serverCloseCodes.size() == 1; }));
    // Wait until the new socket is the one left, or the text below could go to the old one.
    ASSERT_TRUE(waitUntil([&] { return server.sockets(kStreamPath).size() == 1; }));
    server.sendText(kStreamPath, QStringLiteral("current"));
    ASSERT_TRUE(waitUntil([&] { return messages.count() == 1; }));
    EXPECT_EQ(messages.first().first().value<WebSocketMessage>().text, QStringLiteral("current"));

    // Closed on purpose: no failure either.
    stream.close();
    ASSERT_TRUE(waitUntil([&] { return serverCloseCodes.size() == 2; }));
    flushEvents();
    EXPECT_EQ(failures.count(), 0);
    EXPECT_EQ(messages.count(), 1);
}

TEST_F(ReconnectingStreamTest, WaitsDoubleUpToTheLongestAndProgressBringsTheFirstBack)
{
    // The wait doubles from one second; after 16 s it would be 32 s but is held at 30 s.
    const std::chrono::milliseconds expected[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s};
    for (const std::chrono::milliseconds wait : expected) {
        stream.scheduleReconnect();
        EXPECT_TRUE(stream.reconnectPending());
        const int before = due.count();
        // Stopping 1 ms short shows that the signal is not early, and the last millisecond that it
        // is not late.
        clock->advance(wait - 1ms);
        EXPECT_EQ(due.count(), before) << wait.count();
        clock->advance(1ms);
        EXPECT_EQ(due.count(), before + 1) << wait.count();
        EXPECT_FALSE(stream.reconnectPending());
    }
    stream.resetWait();
    EXPECT_EQ(stream.nextWait(), 1s);

    // A second schedule replaces the first; a cancelled one never comes.
    stream.scheduleReconnect();
    stream.scheduleReconnect();
    // Long enough for a wait of 1 s or a doubled one of 2 s. Seven signals came from the loop, so
    // 8 means that just one of the two schedules fired.
    clock->advance(2s);
    EXPECT_EQ(due.count(), 8);
    stream.scheduleReconnect();
    stream.cancelReconnect();
    // Twice the longest wait, so a schedule still alive would have fired by now.
    clock->advance(60s);
    EXPECT_EQ(due.count(), 8);
}

TEST_F(ReconnectingStreamTest, PingsOnlyWhileASocketIsHeld)
{
    stream.setPing(QStringLiteral("ping"), 25s);
    stream.open(request());
    ASSERT_TRUE(waitUntil([&] { return server.sockets(kStreamPath).size() == 1; }));
    clock->advance(24s);
    flushEvents();
    EXPECT_TRUE(framesAtServer().isEmpty());
    clock->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return framesAtServer().size() == 1; }));
    EXPECT_EQ(framesAtServer().first(), QStringLiteral("ping"));

    // The peer goes: the ping stops with the socket, and comes back with the next one.
    server.closeSockets(kStreamPath, 1011);
    ASSERT_TRUE(waitUntil([&] { return failures.count() == 1; }));
    // Nothing at all is pending: the ping has stopped, and the stream has not scheduled a
    // reconnect by itself.
    EXPECT_EQ(clock->pendingCount(), 0);
    stream.open(request());
    ASSERT_TRUE(waitUntil([&] { return server.sockets(kStreamPath).size() == 1; }));
    // The new socket gets a full interval of its own, and its ping is the second frame in the
    // running total.
    clock->advance(25s);
    ASSERT_TRUE(waitUntil([&] { return framesAtServer().size() == 2; }));
}
