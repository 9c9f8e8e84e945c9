/*
 * Runs PlainSocket against a fake home base in the same process, over real connections. A test
 * opens a socket, waits on the event loop until the server side or the state has caught up, then
 * acts and reads what the socket pushed. A recorder attached before resume() keeps messages and
 * the close in order, so next() returns either a message or the error that ended the connection.
 * Sends answer through callbacks of their own, where an empty optional means success. Time-outs
 * use the shared scheduler, which one test replaces by a manual clock.
 */
#include "platform/PlainSocket.h"

#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/NetLogCapture.h"
#include "support/SocketRecorder.h"
#include "support/Wait.h"

#include <QTcpServer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

using Received = NetResult<WebSocketMessage>;
using Sent = std::optional<NetError>;

// Holds the server, the callback context and the recorders for each test. Sockets from open()
// belong to the test body, so they are gone before the members they use.
class PlainSocketTest : public ::testing::Test
{
protected:
    std::unique_ptr<PlainSocket> open(const QByteArray& path, const QString& token = {})
    {
        HttpRequest r;
        r.url = server.wsUrl(path);
        r.bearerToken = token;
        auto socket = std::make_unique<PlainSocket>(r);
        // The recorder has to listen before resume(), otherwise an early message or failure could
        // be missed.
        heard(*socket);
        socket->resume();
        return socket;
    }

    // What the socket pushed, kept from the first call on (for as long as the socket lives).
    SocketRecorder& heard(TVSocket& socket) { return recorders.of(socket); }

    // Takes the oldest result not yet read. A message comes back as a value and the close as an
    // error, so tests check ok() before using value().
    Received next(TVSocket& socket) { return heard(socket).next(10'000); }

    FakeHomeBase server;
    QObject context;
    SocketRecorders recorders;
};

TEST_F(PlainSocketTest, EchoesTextAndBinaryAndSendsTheToken)
{
    server.setEcho("/sessions/abc", true);
    auto socket = open("/sessions/abc", QStringLiteral("tok"));
    // The handshake needs the event loop, which has not run yet, so the state can't be open here.
    EXPECT_EQ(socket->state(), TVSocket::State::connecting);

    Captured<Sent> sentText, sentData;
    // Both sends are made while still connecting. The socket keeps them and passes them on in this
    // order once it is open.
    socket->send(WebSocketMessage::fromText(QStringLiteral("héllo")), &context, sentText.callback());
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    socket->send(WebSocketMessage::fromData(QByteArray("\x00\x01\xff", 3)), &context, sentData.callback());

    const Received first = next(*socket);
    ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
    EXPECT_EQ(first.value(), WebSocketMessage::fromText(QStringLiteral("héllo")));
    const Received second = next(*socket);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value(), WebSocketMessage::fromData(QByteArray("\x00\x01\xff", 3)));
    ASSERT_TRUE(sentText.wait() && sentData.wait());
    // No error in the optional means that the send succeeded.
    EXPECT_FALSE(sentText.value().has_value());
    EXPECT_FALSE(sentData.value().has_value());
    EXPECT_EQ(socket->state(), TVSocket::State::open);
    EXPECT_EQ(heard(*socket).opens(), 1);
    EXPECT_FALSE(socket->closeCode().has_value());

    const QList<FakeRequest> handshakes = server.requests("/sessions/abc");
    ASSERT_EQ(handshakes.size(), 1);
    EXPECT_TRUE(handshakes.first().upgrade);
    EXPECT_EQ(handshakes.first().header("Authorization"), "Bearer tok");
    // The flag tells binary frames from text ones, so this also checks that each message kept its
    // kind on the wire.
    EXPECT_EQ(server.frames("/sessions/abc"), (QList<FakeFrame>{{false, QStringLiteral("héllo").toUtf8()},
                                                                {true, QByteArray("\x00\x01\xff", 3)}}));
}

TEST_F(PlainSocketTest, NoTokenNoAuthorizationHeader)
{
    auto socket = open("/mission");
    ASSERT_TRUE(waitUntil([&] { return socket->state() == TVSocket::State::open; }));
    ASSERT_EQ(server.requests("/mission").size(), 1);
    // The header must be absent altogether, not sent with an empty token.
    EXPECT_FALSE(server.requests("/mission").first().header("Authorization").has_value());
}

TEST_F(PlainSocketTest, MessagesArriveInOrder)
{
    auto socket = open("/mission");
    // The server can only send to a socket it has already accepted, so wait for its side first.
    ASSERT_TRUE(waitUntil([&] { return server.sockets("/mission").size() == 1; }));
    for (int i = 0; i < 5; ++i)
        server.sendText("/mission", QString::number(i));
    // Messages may arrive before the test reads them; the recorder keeps them, so nothing is lost
    // while waiting here.
    ASSERT_TRUE(waitUntil([&] { return socket->state() == TVSocket::State::open; }));
    for (int i = 0; i < 5; ++i) {
        const Received r = next(*socket);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value().text, QString::number(i));
    }
}

// Sent back to back, frames far larger and far smaller than what one turn of the event loop reads
// from the socket: each arrives whole, text with its characters across the cuts intact, over plain
// and encrypted connections alike.
TEST_F(PlainSocketTest, FramesOfEverySizeArriveWholeAndInOrder)
{
    // The characters take 2, 3 and 4 bytes in UTF-8 but 1, 1 and 2 UTF-16 units, so size() is 4
    // for 9 bytes. The first message repeats this 3145728 / 4 + 1 = 786433 times, which makes
    // 7077897 bytes, still below the 16 MiB limit.
    const QString wide = QStringLiteral("é漢🙂");
    // Tiny and empty messages follow huge ones, so bytes left over from one frame would spoil the
    // next.
    const QList<WebSocketMessage> sent = {
        WebSocketMessage::fromText(wide.repeated((3 << 20) / wide.size() + 1)),
        WebSocketMessage::fromText(QStringLiteral("a")),
        WebSocketMessage::fromData(QByteArray((1 << 20) + 1, 'b')),
        WebSocketMessage::fromText(QString()),
        WebSocketMessage::fromText(wide),
        WebSocketMessage::fromData(QByteArray(5 << 20, 'c')),
        WebSocketMessage::fromText(QString((1 << 18) - 1, QLatin1Char('d'))),
        WebSocketMessage::fromText(QStringLiteral("last")),
    };
    for (const FakeHomeBase::Transport transport :
         {FakeHomeBase::Transport::plain, FakeHomeBase::Transport::tls}) {
        SCOPED_TRACE(transport == FakeHomeBase::Transport::tls ? "tls" : "plain");
        FakeHomeBase base(transport);
        HttpRequest request;
        request.url = base.wsUrl("/sessions/sizes");
        PlainSocket socket(request);
        heard(socket);
        socket.resume();
        ASSERT_TRUE(waitUntil([&] { return base.sockets("/sessions/sizes").size() == 1; }));
        // Each message one frame, as the home base sends them.
        base.sockets("/sessions/sizes").first()->setOutgoingFrameSize(quint64(16) << 20);
        // All messages are sent before the first is read, which puts the end of one frame and the
        // start of the next into the same stretch of input.
        for (const WebSocketMessage& message : sent) {
            if (message.kind == WebSocketMessage::Kind::text)
                base.sendText("/sessions/sizes", message.text);
            else
                base.sendBinary("/sessions/sizes", message.data);
        }
        for (qsizetype i = 0; i < sent.size(); ++i) {
            const Received r = next(socket);
            ASSERT_TRUE(r.ok()) << i << ": " << r.error().description.toStdString();
            // Compared inside EXPECT_TRUE, so a mismatch reports the index instead of printing
            // megabytes of content.
            EXPECT_TRUE(r.value() == sent[i]) << i;
        }
    }
}

TEST_F(PlainSocketTest, ServerCloseCodeArrives)
{
    auto socket = open("/terminals/t1");
    ASSERT_TRUE(waitUntil([&] { return server.sockets("/terminals/t1").size() == 1; }));
    // 4001 lies in the range WebSocket leaves to applications, so the code must reach closeCode()
    // unchanged.
    server.closeSockets("/terminals/t1", 4001, QStringLiteral("bye"));
    const Received got = next(*socket);
    ASSERT_FALSE(got.ok());
    // A close by the server counts as a lost connection; the test below expects cancelled for a
    // close from this side.
    EXPECT_EQ(got.error().code, NetError::Code::networkConnectionLost);
    EXPECT_EQ(socket->state(), TVSocket::State::closed);
    EXPECT_EQ(socket->closeCode(), 4001);

    // The close is told once, and a later send fails at once instead of waiting forever.
    Captured<Sent> sent;
    socket->send(WebSocketMessage::fromText(QStringLiteral("late")), &context, sent.callback());
    ASSERT_TRUE(sent.wait());
    EXPECT_TRUE(sent.value().has_value());
    EXPECT_EQ(heard(*socket).closes(), 1);
    // The failed late send is told to its own callback only and adds no second close to the
    // recorder.
    EXPECT_FALSE(heard(*socket).hasNext());
}

TEST_F(PlainSocketTest, CancelSendsTheCloseCodeAndTellsTheClose)
{
    auto socket = open("/voice/v1");
    ASSERT_TRUE(waitUntil([&] { return server.sockets("/voice/v1").size() == 1; }));
    QWebSocket* peer = server.sockets("/voice/v1").first();
    QPointer<QWebSocket> watch(peer);
    int peerCode = 0;
    // The code is read inside the slot, while the peer certainly still exists.
    QObject::connect(peer, &QWebSocket::disconnected, &context, [&, peer] { peerCode = peer->closeCode(); });
    // Cancelling before the handshake is done would leave no open connection on which to send the
    // close code.
    ASSERT_TRUE(waitUntil([&] { return socket->state() == TVSocket::State::open; }));

    socket->cancel(WebSocketCloseCode::goingAway);
    // State and close code change within the call, although the closed signal follows later.
    EXPECT_EQ(socket->state(), TVSocket::State::closed);
    EXPECT_EQ(socket->closeCode(), WebSocketCloseCode::goingAway);
    // Told from the event loop, not inside the call.
    EXPECT_FALSE(heard(*socket).hasNext());
    const Received got = next(*socket);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().code, NetError::Code::cancelled);
    // The close frame still has to travel to the server, so its side learns the code some turns of
    // the event loop later.
    ASSERT_TRUE(waitUntil([&] { return peerCode != 0; }));
    EXPECT_EQ(peerCode, WebSocketCloseCode::goingAway);
}

TEST_F(PlainSocketTest, SixteenMebibytesIsTheLimit)
{
    auto socket = open("/sessions/big");
    ASSERT_TRUE(waitUntil([&] { return server.sockets("/sessions/big").size() == 1; }));
    // The limit is inclusive: a message of exactly this size arrives, and one byte more closes the
    // connection.
    const QByteArray largest(TVSocket::kMaximumMessageSize, 'a');
    server.sendBinary("/sessions/big", largest);
    const Received fits = next(*socket);
    ASSERT_TRUE(fits.ok()) << fits.error().description.toStdString();
    EXPECT_EQ(fits.value().data.size(), TVSocket::kMaximumMessageSize);

    server.sendBinary("/sessions/big", largest + 'b');
    const Received tooBig = next(*socket);
    ASSERT_FALSE(tooBig.ok());
    EXPECT_EQ(socket->state(), TVSocket::State::closed);
    // The socket closes itself here, so the code is its own and not one received from the server.
    EXPECT_EQ(socket->closeCode(), WebSocketCloseCode::messageTooBig);
}

TEST_F(PlainSocketTest, ASmallerLimitApplies)
{
    HttpRequest r;
    r.url = server.wsUrl("/sessions/small");
    PlainSocket socket(r);
    heard(socket);
    // Set before resume(), so the limit holds from the first frame on.
    socket.setMaximumMessageSize(1024);
    socket.resume();
    ASSERT_TRUE(waitUntil([&] { return server.sockets("/sessions/small").size() == 1; }));
    // One byte over the limit: each of the 1025 characters takes one byte in UTF-8.
    server.sendText("/sessions/small", QString(1025, QLatin1Char('x')));
    const Received r1 = next(socket);
    ASSERT_FALSE(r1.ok());
    EXPECT_EQ(socket.closeCode(), WebSocketCloseCode::messageTooBig);
}

TEST_F(PlainSocketTest, ConnectionFailures)
{
    struct Case
    {
        const char* name;
        QUrl url;
        NetError::Code code;
    };
    server.refuseUpgrade("/sessions/nope", 403);
    // The first two fail on the network and the last two because of the URL itself. All are
    // expected to report through the same close, so a caller needs no separate path for a bad
    // address.
    const Case cases[] = {
        {"refused port", QUrl(QStringLiteral("ws://127.0.0.1:%1/x").arg(FakeHomeBase::refusingPort())),
         NetError::Code::cannotConnectToHost},
        {"refused upgrade", server.wsUrl("/sessions/nope"), NetError::Code::badServerResponse},
        {"http scheme", server.url("/sessions/x"), NetError::Code::badURL},
        {"no host", QUrl(QStringLiteral("ws:///x")), NetError::Code::badURL},
    };
    for (const Case& c : cases) {
        HttpRequest r;
        r.url = c.url;
        PlainSocket socket(r);
        heard(socket);
        Captured<Sent> sent;
        // Queued before resume(), so it never gets a connection. Its callback must still be
        // answered, or a caller would wait forever.
        socket.send(WebSocketMessage::fromText(QStringLiteral("queued")), &context, sent.callback());
        socket.resume();
        const Received got = next(socket);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error().code, c.code) << c.name << ": " << got.error().description.toStdString();
        EXPECT_EQ(socket.state(), TVSocket::State::closed) << c.name;
        ASSERT_TRUE(sent.wait()) << c.name;
        EXPECT_TRUE(sent.value().has_value()) << c.name << ": a queued send fails with the connection";
    }
}

TEST_F(PlainSocketTest, HandshakeTimeOutRunsOnTheScheduler)
{
    // Installed before the socket is made, so its time-out runs on this clock. Being declared
    // first, it also outlives the socket.
    ScopedManualScheduler clock;
    QTcpServer silent; // accepts the connection and never answers the handshake
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    HttpRequest r;
    r.url = QUrl(QStringLiteral("ws://127.0.0.1:%1/sessions/x").arg(silent.serverPort()));
    r.timeout = 60s;
    PlainSocket socket(r);
    SocketRecorder& got = heard(socket);
    socket.resume();
    // The connection itself is made in real time. Waiting for it makes sure that the socket is in
    // its handshake when the manual clock moves.
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    // One second short of the 60 s limit. Events are processed afterwards so that a time-out fired
    // too early would show.
    clock->advance(59s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(got.hasNext());
    // 59 + 1 reaches the 60 s limit exactly.
    clock->advance(1s);
    const Received r1 = got.next();
    ASSERT_FALSE(r1.ok());
    EXPECT_EQ(r1.error().code, NetError::Code::timedOut);
}

TEST_F(PlainSocketTest, AListenerThatIsGoneHearsNothingButOthersDo)
{
    auto socket = open("/mission");
    ASSERT_TRUE(waitUntil([&] { return server.sockets("/mission").size() == 1; }));
    auto owner = std::make_unique<QObject>();
    int calls = 0;
    // The owner is the connection's context object, so destroying it disconnects the lambda before
    // any message is sent.
    QObject::connect(socket.get(), &TVSocket::messageReceived, owner.get(), [&] { ++calls; });
    owner.reset();
    server.sendText("/mission", QStringLiteral("one"));
    server.sendText("/mission", QStringLiteral("two"));
    // The recorder has its own connection and must still get both messages, which also proves that
    // they were delivered while calls stayed at 0.
    EXPECT_EQ(next(*socket).value().text, QStringLiteral("one"));
    EXPECT_EQ(next(*socket).value().text, QStringLiteral("two"));
    EXPECT_EQ(calls, 0);
}

// An owner may let go of its socket from a slot of the socket's own signal, as a pane that ends
// with its shell's last frame does.
TEST_F(PlainSocketTest, AnOwnerMayDropTheSocketFromItsSlot)
{
    server.setEcho("/sessions/drop", true);
    // Two rounds: the socket is deleted from its message signal first, then from its closed
    // signal.
    for (const bool onMessage : {true, false}) {
        HttpRequest r;
        r.url = server.wsUrl("/sessions/drop");
        // Nothing else owns this socket; the slot deletes it. The QPointer turns null at that
        // moment, which is what the wait below looks for.
        QPointer<PlainSocket> socket = new PlainSocket(r);
        int heardTimes = 0;
        // A second call would delete a null pointer, which does nothing, so only the counter would
        // reveal it.
        const auto drop = [&] {
            ++heardTimes;
            delete socket.data();
        };
        if (onMessage)
            QObject::connect(socket, &TVSocket::messageReceived, &context, drop);
        else
            QObject::connect(socket, &TVSocket::closed, &context, drop);
        // Both messages are echoed, so in the first round a second one may be on its way when the
        // slot deletes the socket. It must not be delivered any more.
        socket->send(WebSocketMessage::fromText(QStringLiteral("a")), nullptr, nullptr);
        socket->send(WebSocketMessage::fromText(QStringLiteral("b")), nullptr, nullptr);
        socket->resume();
        // Cancels while the handshake is still under way. The signal comes from the event loop, so
        // the socket isn't deleted inside cancel().
        if (!onMessage)
            socket->cancel(WebSocketCloseCode::goingAway);
        ASSERT_TRUE(waitUntil([&] { return socket.isNull(); })) << onMessage;
        // Runs whatever is still queued, so a late delivery would be counted before the check.
        flushEvents();
        EXPECT_EQ(heardTimes, 1) << onMessage;
    }
}

// The connections' log is off unless asked for, and when on it names addresses but never the
// token, the query or what travels on the socket.
TEST_F(PlainSocketTest, TheLogIsOffByDefaultAndNeverCarriesSecretsOrContent)
{
    // Checked before the capture exists, because the capture turns the log on.
    EXPECT_TRUE(NetLogCapture::isOff());
    NetLogCapture log;

    server.setEcho("/sessions/logged", true);
    HttpRequest r;
    // A different secret for the query, the token and the message, so a failure names the one that
    // leaked into the log.
    r.url = server.wsUrl("/sessions/logged?key=query-secret");
    r.bearerToken = QStringLiteral("token-secret");
    PlainSocket socket(r);
    heard(socket);
    socket.send(WebSocketMessage::fromText(QStringLiteral("body-secret")), nullptr, nullptr);
    socket.resume();
    // The echo shows that the message really went out and came back, so the log had the chance to
    // mention it.
    ASSERT_TRUE(next(socket).ok());
    socket.cancel(WebSocketCloseCode::goingAway);
    // Reading the close makes sure that the closing entry has been logged before the entries are
    // counted.
    ASSERT_FALSE(next(socket).ok());

    const QString all = log.all();
    EXPECT_EQ(log.logged().size(), 3) << all.toStdString(); // connecting, open, closed
    EXPECT_TRUE(all.contains(QStringLiteral("/sessions/logged"))) << all.toStdString();
    for (const char* secret : {"query-secret", "token-secret", "body-secret"})
        EXPECT_FALSE(all.contains(QLatin1StringView(secret))) << secret;
}

} // namespace
