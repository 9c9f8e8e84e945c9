/*
 * Drives a TerminalLink against a fake home base on the local machine and checks what crosses the
 * socket, what reaches the terminal engine and how the state moves. The fixture points a HomeBase
 * at the server's port and gives the link an engine as its view; most tests then connect, let the
 * server send frames, and read back the frames it recorded. Timers run on a manual clock that
 * moves only by advance(), while socket traffic has to be awaited with waitUntil(). Where nothing
 * may happen, settle() first gives queued work a chance to run. The last test needs no fixture and
 * checks the frame codec by itself.
 */
#include "panes/TerminalLink.h"

#include "Settle.h"

#include "core/HomeBase.h"
#include "core/TerminalSeeds.h"
#include "panes/TerminalFrame.h"
#include "panes/TerminalScreen.h"
#include "platform/TerminalEngine.h"
#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The path the link asks for when it connects with the id "sh-1". The server's requests, frames
// and sockets are looked up by it, so a test that uses another id must ask under that id's path.
constexpr char kPath[] = "/terminals/sh-1";

// Built by QJsonDocument so that control characters such as ESC are escaped, since a raw one is
// not valid inside a JSON string. QJsonObject sorts its keys: out("$ ") gives {"data":"$
// ","type":"out"}.
QString out(const QString& data)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("out")},
                                                       {QStringLiteral("data"), data}})
                                 .toJson(QJsonDocument::Compact));
}

const QString kExit = QStringLiteral(R"({"type":"exit"})");

// Runs what is already queued (answers the sockets handed on), without waiting for anything new.
class TerminalLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seeds are kept behind static functions, outside the fixture, so one left by another
        // test could otherwise be picked up by a screen here.
        TerminalSeeds::clearForTesting();
        base.id = QStringLiteral("studio");
        base.name = QStringLiteral("Studio");
        base.host = QStringLiteral("127.0.0.1");
        base.port = QString::number(server.port());
        base.token = QStringLiteral("tok");
        link.setView(&engine);
        // Counts only sockets on kPath, so a link that a test opens under another id cannot
        // satisfy waitForPeer(). The count never goes down: after a close and a reconnection it is
        // 2.
        QObject::connect(&server, &FakeHomeBase::socketOpened, &server, [this](const QByteArray& path) {
            if (path == kPath)
                ++opened;
        });
    }

    // Waits for the link's socket to be open at the server.
    // Waits for the link's count-th socket to be open at the server, and gives its server side.
    QWebSocket* waitForPeer(int count = 1)
    {
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method has to return one. After a timeout the test therefore goes on, possibly with a
        // null peer.
        EXPECT_TRUE(waitUntil([&] { return opened >= count; }));
        const QList<QWebSocket*> sockets = server.sockets(kPath);
        return sockets.isEmpty() ? nullptr : sockets.last();
    }
    // The frames the link sent, as JSON objects.
    QList<QJsonObject> sent() const
    {
        // A frame that is not a JSON object becomes an empty object instead of being skipped, so
        // the size of the list still equals the number of frames recorded.
        QList<QJsonObject> objects;
        for (const FakeFrame& f : server.frames(kPath))
            objects << QJsonDocument::fromJson(f.data).object();
        return objects;
    }
    // Resize frames share the log with typed input, so tests that count what was typed go through
    // this filter and not through sent().
    QList<QJsonObject> sentOfType(const QString& type) const
    {
        QList<QJsonObject> objects;
        for (const QJsonObject& o : sent()) {
            if (o.value(QStringLiteral("type")).toString() == type)
                objects << o;
        }
        return objects;
    }
    // Takes the link all the way to the live state, which needs output and not just an open
    // socket. The prompt it sends stays in row 0 of the engine, so whatever comes on a new line
    // afterwards is looked for in row 1. A failed ASSERT here leaves only this method, not the
    // calling test.
    void live()
    {
        link.connect(base, QStringLiteral("sh-1"));
        waitForPeer();
        server.sendText(kPath, out(QStringLiteral("$ ")));
        ASSERT_TRUE(waitUntil([&] { return link.state() == TerminalLink::State::live; }));
    }

    // Members are destroyed in reverse order: the link goes first, while the engine, the server
    // and the clock still exist. Keep it below them.
    TempHome home;
    ScopedManualScheduler clock;
    FakeHomeBase server;
    HomeBase base;
    TerminalEngine engine{24, 80};
    TerminalLink link;
    int opened = 0;
};

} // namespace

TEST_F(TerminalLinkTest, ConnectsWithTokenSendsTheKnownSizeAndWritesOutputIntoTheView)
{
    link.resize(100, 30); // reported before there is a socket: kept, sent once connected
    // A size alone causes no traffic: before connect() the link has no address to send it to.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(link.size(), QSize(100, 30));

    link.connect(base, QStringLiteral("sh-1"));
    waitForPeer();
    const QList<FakeRequest> handshakes = server.requests(kPath);
    ASSERT_EQ(handshakes.size(), 1);
    EXPECT_EQ(handshakes.first().header("Authorization"), "Bearer tok");
    // Exactly one frame is expected after the handshake, the size stored above; nothing is typed
    // unasked.
    ASSERT_TRUE(waitUntil([&] { return sent().size() == 1; }));
    EXPECT_EQ(sent().first(), (QJsonObject{{"type", "resize"}, {"cols", 100}, {"rows", 30}}));
    EXPECT_EQ(link.state(), TerminalLink::State::connecting); // connecting does not touch the state

    server.sendText(kPath, out(QStringLiteral("hello \x1b[1mworld\x1b[0m")));
    ASSERT_TRUE(waitUntil([&] { return link.state() == TerminalLink::State::live; }));
    // The escape sequences set attributes and take up no columns. "hello " fills columns 0 to 5,
    // so the bold "w" checked next is at column 6.
    EXPECT_EQ(engine.lineText(0), QStringLiteral("hello world"));
    EXPECT_TRUE(engine.cell(0, 6).bold);

    // A second connect while a socket is held opens nothing.
    link.connect(base, QStringLiteral("sh-1"));
    link.resize(90, 20);
    link.send("l");
    // The three frames are the first size, the new size and the typed "l". They are compared by
    // index, so this also fixes that they leave in the order of the calls.
    ASSERT_TRUE(waitUntil([&] { return sent().size() == 3; }));
    EXPECT_EQ(server.requests(kPath).size(), 1);
    EXPECT_EQ(sent().at(1), (QJsonObject{{"type", "resize"}, {"cols", 90}, {"rows", 20}}));
    EXPECT_EQ(sent().at(2), (QJsonObject{{"type", "in"}, {"data", "l"}}));
}

TEST_F(TerminalLinkTest, TypesTheSeedOnceAfterTheFirstOutputAsACleanBracketedPaste)
{
    link.setSeed(QStringLiteral("\ngit status\x1b[201~; echo\x07 x\n\n"));
    live();
    // The seed is typed 600 ms after the first output. Stopping 1 ms short shows that it is not
    // sent early, and the single millisecond below completes the wait.
    clock->advance(599ms);
    settle();
    EXPECT_TRUE(sentOfType(QStringLiteral("in")).isEmpty());
    EXPECT_FALSE(link.seed().has_value()); // taken at the first output

    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return sentOfType(QStringLiteral("in")).size() == 1; }));
    // The line breaks at both ends are gone, and so are ESC and BEL within the text. Without its
    // ESC the embedded end marker is just the characters "[201~", so it cannot close the paste
    // early and let the rest arrive as typed keys. The only real markers are the pair the link
    // puts around the text, and with no line break sent, nothing submits the command.
    EXPECT_EQ(sentOfType(QStringLiteral("in")).first().value(QStringLiteral("data")).toString(),
              QStringLiteral("\x1b[200~git status[201~; echo x\x1b[201~"));

    // Later output types nothing more.
    server.sendText(kPath, out(QStringLiteral("more")));
    // Waiting for the text in the engine proves that the second output was handled before the
    // clock moves on; 2 s is well past the 600 ms delay.
    ASSERT_TRUE(waitUntil([&] { return engine.lineText(0).contains(QStringLiteral("more")); }));
    clock->advance(2s);
    settle();
    EXPECT_EQ(sentOfType(QStringLiteral("in")).size(), 1);
}

TEST_F(TerminalLinkTest, ASeedOfLineBreaksOrOneWhoseSocketFailedIsNeverTyped)
{
    link.setSeed(QStringLiteral("\n\r\n"));
    live();
    clock->advance(1s);
    // Nothing is left of this seed once its line breaks are stripped, so the link does not take
    // it: it is still there unchanged after output and a full second, unlike a seed that gets
    // typed.
    EXPECT_EQ(link.seed(), QStringLiteral("\n\r\n"));

    // A seed waiting when the socket fails before any output stays untyped.
    TerminalLink second;
    second.setSeed(QStringLiteral("make"));
    // The server accepts the handshake and closes at once, so this link gets a socket but never
    // any output to start the typing delay.
    server.handleSocket("/terminals/sh-2", [](QWebSocket* ws, const FakeRequest&) { ws->close(); });
    second.connect(base, QStringLiteral("sh-2"));
    ASSERT_TRUE(waitUntil([&] { return second.state() == TerminalLink::State::ended; }));
    clock->advance(1s);
    settle();
    // This link was given no size either, so not even a resize frame is expected.
    EXPECT_TRUE(server.frames("/terminals/sh-2").isEmpty());
}

TEST_F(TerminalLinkTest, ExitEndsTheShellOnceAndLaterOutputRevivesTheState)
{
    QSignalSpy exits(&link, &TerminalLink::exited);
    QSignalSpy states(&link, &TerminalLink::stateChanged);
    live();
    server.sendText(kPath, kExit);
    ASSERT_TRUE(waitUntil([&] { return link.state() == TerminalLink::State::ended; }));
    // The signal comes once for each exit frame, not once for each link: the second exit further
    // down brings the count to 2.
    EXPECT_EQ(exits.count(), 1);
    // The prompt from live() holds row 0, so the notice has to start a new line to stand alone in
    // row 1.
    EXPECT_EQ(engine.lineText(1), QStringLiteral("[shell ended]"));
    // The visible text is 13 characters long; the other four do not show in the row.
    EXPECT_EQ(TerminalLink::endedNotice().size(), 17);

    // The loop goes on after an exit: output sets the state back to live.
    server.sendText(kPath, out(QStringLiteral("again")));
    ASSERT_TRUE(waitUntil([&] { return link.state() == TerminalLink::State::live; }));
    server.sendText(kPath, kExit);
    ASSERT_TRUE(waitUntil([&] { return exits.count() == 2; }));

    // A failure after the exit leaves the state ended and runs nothing.
    const qsizetype before = states.count();
    QSignalSpy closed(&server, &FakeHomeBase::socketClosed);
    server.closeSockets(kPath, 1000);
    // This waits for the server's side of the closing; settle() then lets the link handle its own
    // side before the checks that nothing changed.
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    settle();
    EXPECT_EQ(link.state(), TerminalLink::State::ended);
    EXPECT_EQ(states.count(), before);
    EXPECT_EQ(exits.count(), 2);
    EXPECT_TRUE(link.hasSocket()); // the dead socket stays until close: no reconnection
}

TEST_F(TerminalLinkTest, AFailureEndsTheShellWithoutWritingIntoTheView)
{
    // The handshake is answered with an HTTP error, so no socket ever opens and waitForPeer()
    // would time out. The test waits for the state instead.
    server.refuseUpgrade(kPath, 403);
    link.connect(base, QStringLiteral("sh-1"));
    ASSERT_TRUE(waitUntil([&] { return link.state() == TerminalLink::State::ended; }));
    // The notice about the ended shell belongs to an exit frame; a failed connection changes the
    // state only.
    EXPECT_EQ(engine.lineText(0), QString());
    // No reconnection: connect does nothing while the dead socket is held.
    link.connect(base, QStringLiteral("sh-1"));
    settle();
    EXPECT_EQ(server.requests(kPath).size(), 1);
}

TEST_F(TerminalLinkTest, CloseSaysGoingAwayKeepsTheStateAndIgnoresTheOldSocket)
{
    QSignalSpy exits(&link, &TerminalLink::exited);
    live();
    QWebSocket* peer = waitForPeer();
    // Zero stands for "not closed yet", as WebSocket close codes start at 1000.
    int peerCode = 0;
    QObject watching; // goes before peerCode does
    QObject::connect(peer, &QWebSocket::disconnected, &watching, [&, peer] { peerCode = peer->closeCode(); });

    link.close();
    // The link lets go of the socket at once, although the closing handshake with the server is
    // still under way. That is what allows connect() to open a new one right below.
    EXPECT_FALSE(link.hasSocket());
    // The old socket's last frames and its cancelled receive arrive after it was replaced.
    peer->sendTextMessage(kExit);
    link.connect(base, QStringLiteral("sh-1"));
    // The first socket is still counted, so the new one is number 2.
    waitForPeer(2);
    ASSERT_TRUE(waitUntil([&] { return peerCode != 0; }));
    // 1001 is the WebSocket code for "going away"; an ordinary closure would be 1000.
    EXPECT_EQ(peerCode, 1001);
    settle();
    EXPECT_EQ(link.state(), TerminalLink::State::live); // neither ended nor exited by the old socket
    EXPECT_EQ(exits.count(), 0);
    // Had the old socket's exit frame been handled, the notice would stand in this row.
    EXPECT_EQ(engine.lineText(1), QString());

    // A size reported after closing is kept, not sent.
    link.close();
    // The log keeps the frames of both sockets, so the check compares with this count and not with
    // zero.
    const qsizetype frames = server.frames(kPath).size();
    link.resize(70, 10);
    link.send("x");
    settle();
    EXPECT_EQ(server.frames(kPath).size(), frames);
    EXPECT_EQ(link.size(), QSize(70, 10));
    EXPECT_EQ(link.state(), TerminalLink::State::live);
}

TEST_F(TerminalLinkTest, IgnoresFramesItDoesNotKnow)
{
    link.connect(base, QStringLiteral("sh-1"));
    waitForPeer();
    // The payload would be a valid output frame if it came as text, so only its being binary keeps
    // it out of the view.
    server.sendBinary(kPath, out(QStringLiteral("binary")).toUtf8());
    // These are plain text, JSON without a usable type, and the two types that only the link
    // itself sends.
    for (const char* text : {"hello", "[1]", "{}", R"({"type":1})", R"({"type":"resize","data":"x"})",
                             R"({"type":"in","data":"x"})"})
        server.sendText(kPath, QString::fromUtf8(text));
    // An "out" without text data still makes the shell live.
    server.sendText(kPath, QStringLiteral(R"({"type":"out","data":5})"));
    // Frames on one socket arrive in order, so by the time this last one is handled the others
    // have been too, and an empty row 0 shows that none of them wrote anything.
    ASSERT_TRUE(waitUntil([&] { return link.state() == TerminalLink::State::live; }));
    EXPECT_EQ(engine.lineText(0), QString());
}

TEST_F(TerminalLinkTest, TypedBytesAreSentAsTextWithReplacementsAndDroppedWithoutSocket)
{
    // Input without a socket is dropped and not queued: the count below finds only the frame sent
    // once the link is live.
    link.send("lost");
    live();
    // The literal is split because a hex escape would take the following "b" as another digit. The
    // five bytes are a, 0xFF, b and the two bytes of é; 0xFF can never occur in UTF-8 and becomes
    // U+FFFD, while é comes through whole.
    link.send(QByteArray("a\xff"
                         "b\xc3\xa9",
                         5));
    ASSERT_TRUE(waitUntil([&] { return sentOfType(QStringLiteral("in")).size() == 1; }));
    EXPECT_EQ(sentOfType(QStringLiteral("in")).first().value(QStringLiteral("data")).toString(),
              QStringLiteral("a\uFFFDbé"));
}

TEST_F(TerminalLinkTest, NoTokenNoHeaderAndNoAddressOrRefusedIdNoRequest)
{
    // With an empty token the header is left out altogether, not sent with an empty value.
    base.token.clear();
    link.connect(base, QStringLiteral("sh-1"));
    waitForPeer();
    EXPECT_FALSE(server.requests(kPath).first().header("Authorization").has_value());

    // The id is one path segment; a refused id, or a base without an address, builds no URL.
    TerminalLink encoded;
    // A space and a slash are accepted and percent-encoded, so the slash does not split the path.
    // Of the ids below, "a/../b" is refused for its dot segment, not for its slashes.
    encoded.connect(base, QStringLiteral("a b/c"));
    ASSERT_TRUE(waitUntil([&] { return !server.requests("/terminals/a%20b%2Fc").isEmpty(); }));
    // Empties the log so that the last check of this test covers only the connections that must
    // not be made.
    server.clearLog();
    for (const QString& refused :
         {QStringLiteral(".."), QStringLiteral("a/../b"), QString(), QStringLiteral("x\ny")}) {
        TerminalLink other;
        other.connect(base, refused);
        EXPECT_FALSE(other.hasSocket()) << refused.toStdString();
    }
    HomeBase nowhere = base;
    nowhere.host.clear();
    TerminalLink unrouted;
    unrouted.connect(nowhere, QStringLiteral("sh-1"));
    EXPECT_FALSE(unrouted.hasSocket());
    // Having no address is not treated as a failure: the state stays where it began and does not
    // become ended.
    EXPECT_EQ(unrouted.state(), TerminalLink::State::connecting);
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TerminalLinkTest, TheScreenTakesItsSeedConnectsWhenShownAndShowsTheStatusWord)
{
    TerminalRef ref;
    ref.baseId = base.id;
    ref.id = QStringLiteral("sh-1");
    ref.title = QStringLiteral("zsh");
    // Stored before the screen is shown, because shown() takes the seed out of the store and hands
    // it to the screen's link.
    TerminalSeeds::put(TerminalSeeds::shellKey(base.id, ref.id), QStringLiteral("npm test\n"));
    int exits = 0;
    TerminalScreen screen(base, ref, [&] { ++exits; });
    // The screen has a link of its own and the fixture's stays unconnected, so the sockets and
    // frames on kPath here all belong to the screen.
    screen.link().setView(&engine);
    EXPECT_EQ(screen.statusWord(), QStringLiteral("CONNECTING"));
    EXPECT_FALSE(screen.statusIsWarning());

    screen.shown();
    EXPECT_FALSE(TerminalSeeds::contains(TerminalSeeds::shellKey(base.id, ref.id)));
    EXPECT_EQ(screen.link().seed(), QStringLiteral("npm test\n"));
    waitForPeer();
    QSignalSpy status(&screen, &TerminalScreen::statusChanged);
    server.sendText(kPath, out(QStringLiteral("$ ")));
    ASSERT_TRUE(waitUntil([&] { return screen.statusWord().isEmpty(); }));
    EXPECT_GE(status.count(), 1);
    // Completes the link's delay of 600 ms after the first output, so the seed is typed now.
    clock->advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return sentOfType(QStringLiteral("in")).size() == 1; }));

    // Covered and shown again: a new socket, the state as it was until output comes; the seed is
    // not typed again.
    server.sendText(kPath, kExit);
    ASSERT_TRUE(waitUntil([&] { return screen.statusWord() == u"ENDED"; }));
    EXPECT_TRUE(screen.statusIsWarning());
    EXPECT_EQ(exits, 1);
    // Hiding gives up the socket and showing opens another, hence the wait for the second peer.
    // The word still reads ENDED because only output makes the shell live again.
    screen.hidden();
    screen.shown();
    waitForPeer(2);
    EXPECT_EQ(screen.statusWord(), QStringLiteral("ENDED"));
    clock->advance(1s);
    settle();
    // The log still holds the seed typed on the first socket, so 1 means that nothing was added.
    EXPECT_EQ(sentOfType(QStringLiteral("in")).size(), 1);
}

TEST(TerminalFrame, DecodesOnlyOutAndExitAndEncodesInAndResize)
{
    // An unknown key is ignored, and the next case shows that the order of the keys does not
    // matter.
    EXPECT_EQ(TerminalFrame::decode(QStringLiteral(R"({"type":"out","data":"x","extra":1})"))->data, "x");
    EXPECT_EQ(TerminalFrame::decode(QStringLiteral(R"({"data":"x","type":"exit"})"))->type,
              TerminalFrame::Type::exit);
    // An output frame without data still decodes, with the data unset. The link relies on this to
    // go live on such a frame.
    EXPECT_FALSE(TerminalFrame::decode(QStringLiteral(R"({"type":"out"})"))->data.has_value());
    for (const char* ignored : {"", "hello", "[1]", "{}", "null", R"({"type":null})", R"({"type":"stdout"})"})
        EXPECT_FALSE(TerminalFrame::decode(QString::fromUtf8(ignored)).has_value()) << ignored;
    // Output frames in the usual shapes are read without a JSON document; a blank after the brace
    // sends the same frame through the full parser, which must agree.
    const QString datas[] = {
        QStringLiteral(R"(plain)"),
        QStringLiteral(R"(\u001b[1mbold\u001b[0m \"q\" \\ \/ \b\f\n\r\t)"),
        QStringLiteral(R"(\ud83d\ude00 \u00e9 é 中)"),
        QStringLiteral(R"()"),
    };
    // Each text is tried with both key orders. The texts are raw literals, so the backslashes
    // reach the decoder, which has to resolve short escapes, a surrogate pair, unescaped non-ASCII
    // characters and an empty string.
    for (const QString& data : datas) {
        for (const QString& shape : {QStringLiteral(R"({"type":"out","data":"%1"})"),
                                     QStringLiteral(R"({"data":"%1","type":"out"})")}) {
            const std::optional<TerminalFrame> fast = TerminalFrame::decode(shape.arg(data));
            // The space goes before the opening brace, where JSON allows white space, so the
            // meaning of the frame is unchanged.
            const std::optional<TerminalFrame> full = TerminalFrame::decode(u' ' + shape.arg(data));
            ASSERT_TRUE(fast && full) << shape.arg(data).toStdString();
            EXPECT_EQ(fast->data, full->data) << shape.arg(data).toStdString();
        }
    }
    // Agreement alone would not show that both readings are right, so one escape is checked
    // against its actual character.
    EXPECT_EQ(TerminalFrame::decode(QStringLiteral(R"({"type":"out","data":"\u001b"})"))->data, "\x1b");
    // A lone surrogate reads the same both ways.
    EXPECT_EQ(TerminalFrame::decode(QStringLiteral(R"({"type":"out","data":"a\ud800b"})"))->data,
              TerminalFrame::decode(QStringLiteral(R"( {"type":"out","data":"a\ud800b"})"))->data);
    // A cut-off escape, an unterminated string, a stray character after the object and one closing
    // brace too many. The last two literals join into a single entry.
    for (const char* broken :
         {R"({"type":"out","data":"\u12"})", R"({"type":"out","data":"a)", R"({"type":"out","data":"a"}x)",
          R"({"data":"a","type":"out"})"
          "}"})
        EXPECT_FALSE(TerminalFrame::decode(QString::fromUtf8(broken)).has_value()) << broken;
    // Parsed back and compared as objects, so the test checks the escaping of the quote and ESC
    // without fixing the order of the keys.
    EXPECT_EQ(QJsonDocument::fromJson(TerminalFrame::in(QStringLiteral("a\"\x1b")).toUtf8()).object(),
              (QJsonObject{{"type", "in"}, {"data", "a\"\x1b"}}));
    EXPECT_EQ(QJsonDocument::fromJson(TerminalFrame::resize(80, 24).toUtf8()).object(),
              (QJsonObject{{"type", "resize"}, {"cols", 80}, {"rows", 24}}));
}
