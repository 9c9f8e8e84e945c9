/*
 * Checks widget reload messages from both ends of a local socket: a WidgetCenter sends one text
 * line per reload, and a WidgetReloadServer turns each valid line into a signal. The tests drive
 * the pair together, then each end alone, using raw sockets where the input has to be malformed,
 * split or too long. Each test that touches a socket creates its TempHome first, because the
 * socket path lies in that home's runtime directory. Results arrive through the event loop, so the
 * tests wait for a count or a state before they compare.
 */
#include "platform/LocalSocketPath.h"
#include "platform/LocalWidgetCenter.h"
#include "platform/WidgetReloadServer.h"

#include "support/LocalPeer.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Leaves a socket file behind the way a widget host that crashed would.
void leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // A failed ASSERT returns from this helper only, which is why it returns void; the calling
    // test carries on.
    ASSERT_GE(fd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Strictly less, so the zeroed address keeps at least one NUL after the copied path.
    ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // bind creates the socket file and close does not remove it. With no listen, a later connect
    // finds the file but is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
}

} // namespace

TEST(WidgetCenter, ReloadsReachTheWidgetHostInOrder)
{
    TempHome home;
    WidgetReloadServer server;
    ASSERT_TRUE(server.listen());
    EXPECT_EQ(LocalSocketPath::forName(WidgetCenter::serverName()),
              home.runtimeDir() + QStringLiteral("/") + WidgetCenter::serverName());

    // Both signals feed one list, with "*" standing for a reload of everything, so the order
    // across the two kinds can be compared.
    QStringList received;
    QObject::connect(&server, &WidgetReloadServer::reloadAllRequested, &server,
                     [&] { received.append(QStringLiteral("*")); });
    QObject::connect(&server, &WidgetReloadServer::reloadRequested, &server,
                     [&](const QString& kind) { received.append(kind); });

    LocalWidgetCenter center;
    center.reloadAllTimelines();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    center.reloadTimelines(QStringLiteral("TarnvalesAgentsWidget"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    // A line break inside a kind would split the message, and a null kind names nothing. Neither
    // is waited for: the third entry must be the valid kind sent after them, which also shows that
    // spaces and non-ASCII letters survive.
    center.reloadTimelines(QStringLiteral("bad\nkind"));
    center.reloadTimelines(QString());
    center.reloadTimelines(QStringLiteral("Screen widget é"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QStringList{QStringLiteral("*"), QStringLiteral("TarnvalesAgentsWidget"),
                                     QStringLiteral("Screen widget é")}));
}

TEST(WidgetCenter, NoHostRunningMeansNothingHappens)
{
    TempHome home;
    // Taken before any reload, so that a descriptor left open by an attempt shows up as new at the
    // end.
    const QSet<int> descriptors = LocalPeer::openDescriptors();
    LocalWidgetCenter center;
    center.reloadAllTimelines();
    center.reloadTimelines(QStringLiteral("TarnvalesAgentsWidget"));
    // Nor when a host that ended left its socket file.
    leaveStaleSocket(LocalSocketPath::forName(WidgetCenter::serverName()));
    center.reloadAllTimelines();
    // Each attempt cleans up after itself.
    EXPECT_TRUE(waitUntil([&] { return center.findChildren<QObject*>().isEmpty(); }));
    EXPECT_TRUE(LocalPeer::openedSince(descriptors).isEmpty());
}

TEST(WidgetReloadServer, TakesOverAStaleSocketButNotALiveHost)
{
    TempHome home;
    const QString path = LocalSocketPath::forName(WidgetCenter::serverName());
    leaveStaleSocket(path);
    WidgetReloadServer first;
    ASSERT_TRUE(first.listen());

    WidgetReloadServer second;
    EXPECT_FALSE(second.listen());
    // The refused second server must not have disturbed the first one's socket.
    EXPECT_TRUE(first.isListening());
}

TEST(WidgetReloadServer, DropsMalformedAndOversizedMessages)
{
    TempHome home;
    WidgetReloadServer server;
    ASSERT_TRUE(server.listen());
    QSignalSpy all(&server, &WidgetReloadServer::reloadAllRequested);
    QSignalSpy kinds(&server, &WidgetReloadServer::reloadRequested);

    QLocalSocket socket;
    socket.connectToServer(LocalSocketPath::forName(WidgetCenter::serverName()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    // An unknown word, a kind with no name and a wrongly cased "ALL", then 10000 bytes with no
    // line end.
    socket.write("reload everything\nkind \nALL\n" + QByteArray(10000, 'x'));
    // The server cuts off a peer that sends more than a reload ever is.
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(all.count(), 0);
    EXPECT_EQ(kinds.count(), 0);
}

TEST(WidgetReloadServer, ReadsManyLinesFromOneConnectionHoweverTheyAreSplit)
{
    TempHome home;
    WidgetReloadServer server;
    ASSERT_TRUE(server.listen());
    QStringList received;
    QObject::connect(&server, &WidgetReloadServer::reloadAllRequested, &server,
                     [&] { received.append(QStringLiteral("*")); });
    QObject::connect(&server, &WidgetReloadServer::reloadRequested, &server,
                     [&](const QString& kind) { received.append(kind); });

    LocalPeer peer(LocalSocketPath::forName(WidgetCenter::serverName()));
    ASSERT_TRUE(peer.isConnected());
    // The cuts fall inside a word and inside a kind's name, and the second piece ends one line and
    // starts another. Joined, they read "all", "kind Today" and "kind Screen".
    for (const QByteArray& part :
         {QByteArray("al"), QByteArray("l\nkind To"), QByteArray("day\nkind Screen\n")}) {
        ASSERT_TRUE(peer.write(part));
        flushEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received,
              (QStringList{QStringLiteral("*"), QStringLiteral("Today"), QStringLiteral("Screen")}));
    EXPECT_FALSE(peer.isClosedByServer());
}

TEST(WidgetReloadServer, TakesALineUpToItsLimitAndCutsOffALongerOne)
{
    TempHome home;
    WidgetReloadServer server;
    ASSERT_TRUE(server.listen());
    QSignalSpy all(&server, &WidgetReloadServer::reloadAllRequested);
    QSignalSpy kinds(&server, &WidgetReloadServer::reloadRequested);
    // Taken once the server listens, so its own socket is not counted. The inner block destroys
    // the peer before the comparison, leaving only what the server failed to close.
    const QSet<int> descriptors = LocalPeer::openDescriptors();
    {
        LocalPeer peer(LocalSocketPath::forName(WidgetCenter::serverName()));
        ASSERT_TRUE(peer.isConnected());
        // 4096 bytes with the line end.
        const QByteArray longest = "kind " + QByteArray(4090, 'k') + '\n';
        ASSERT_TRUE(peer.write(longest));
        ASSERT_TRUE(waitUntil([&] { return kinds.count() == 1; }));
        // 5 + 4091 + 1 = 4097 bytes, one over the limit. The valid "all" behind it must be dropped
        // with the connection.
        ASSERT_TRUE(peer.write("kind " + QByteArray(4091, 'k') + "\nall\n"));
        EXPECT_TRUE(waitUntil([&] { return peer.isClosedByServer(); }));
    }
    EXPECT_EQ(kinds.count(), 1);
    EXPECT_EQ(all.count(), 0);
    EXPECT_TRUE(LocalPeer::openedSince(descriptors).isEmpty());
}

TEST(WidgetCenter, EncodesOneLinePerReload)
{
    EXPECT_EQ(WidgetCenter::encodeReload(std::nullopt), QByteArray("all\n"));
    EXPECT_EQ(WidgetCenter::encodeReload(QStringLiteral("Today")), QByteArray("kind Today\n"));
    // A null string is not the same as no value: nullopt asks for every timeline, while a null
    // kind gives no message at all.
    EXPECT_EQ(WidgetCenter::encodeReload(QString()), std::nullopt);
    EXPECT_EQ(WidgetCenter::encodeReload(QStringLiteral("a\rb")), std::nullopt);
}
