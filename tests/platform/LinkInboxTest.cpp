/*
 * Checks how launches of the app share one local socket: the first LinkInbox to claim it becomes
 * primary and listens, while a later one sends its link, or a bare activation request, to the
 * first and does not listen itself. On the wire a link is one line, "open", a space, the URL and a
 * newline, and some tests write that line by hand to split it, spoil it or make it too long. The
 * tests that claim the socket set up a TempHome first. Links and activations come out as signals,
 * so the tests attach a QSignalSpy after claim() and wait before they look at its count.
 */
#include "platform/LinkInbox.h"
#include "platform/LocalSocketPath.h"

#include "support/LocalPeer.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

TEST(LinkInbox, ALaterLaunchHandsItsLinkToTheFirst)
{
    TempHome home;
    LinkInbox first;
    ASSERT_EQ(first.claim(), LinkInbox::Claim::primary);
    EXPECT_TRUE(first.isListening());
    QSignalSpy links(&first, &LinkInbox::linkReceived);
    QSignalSpy activations(&first, &LinkInbox::activateRequested);

    // The %2F and %26 are a slash and an ampersand that belong to the data. Decoding them on the
    // way would turn one path segment into two and one query item into two, so the encoded forms
    // are compared as well as the URLs.
    const QUrl link(QStringLiteral("tarnvales://chat/b1%2Fr%20one?x=a%26b"));
    {
        LinkInbox second;
        EXPECT_EQ(second.claim(link), LinkInbox::Claim::forwarded);
        EXPECT_FALSE(second.isListening());
    }
    ASSERT_TRUE(waitUntil([&] { return links.count() == 1; }));
    EXPECT_EQ(links.first().first().toUrl(), link);
    EXPECT_EQ(links.first().first().toUrl().toEncoded(), link.toEncoded());

    {
        // A launch without a link still has something to say: it arrives as activateRequested, and
        // the link count stays at 1.
        LinkInbox third;
        EXPECT_EQ(third.claim(), LinkInbox::Claim::forwarded);
    }
    ASSERT_TRUE(waitUntil([&] { return activations.count() == 1; }));
    EXPECT_EQ(links.count(), 1);
}

TEST(LinkInbox, ThePrimaryGetsItsOwnLinkOnceItsReceiversAreConnected)
{
    TempHome home;
    LinkInbox inbox;
    const QUrl link(QStringLiteral("tarnvales://new"));
    ASSERT_EQ(inbox.claim(link), LinkInbox::Claim::primary);
    // The spy is attached only after claim() has returned. A link emitted from inside claim()
    // would be lost here, so the primary has to hold its own link back until the event loop runs.
    QSignalSpy links(&inbox, &LinkInbox::linkReceived);
    ASSERT_TRUE(links.wait(5000));
    EXPECT_EQ(links.first().first().toUrl(), link);
}

TEST(LinkInbox, AnInstanceThatDiedLeavesNothingInTheWay)
{
    TempHome home;
    const QString path = LocalSocketPath::forName(LinkInbox::defaultName());
    {
        // A socket that is bound and then closed leaves its file behind, because close() does not
        // unlink it. That is the state a killed instance leaves: a file at the path with nobody
        // answering.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        // The copy leaves out the terminating null, which the zeroed address already supplies. The
        // encoded path has to be shorter than sun_path.
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    {
        // This inbox takes over the dead file and then ends in the ordinary way, so the claim
        // after it covers an orderly exit as well as a crash.
        LinkInbox earlier;
        ASSERT_EQ(earlier.claim(), LinkInbox::Claim::primary);
    }
    LinkInbox inbox;
    EXPECT_EQ(inbox.claim(), LinkInbox::Claim::primary);
    EXPECT_TRUE(inbox.isListening());
}

TEST(LinkInbox, IgnoresMessagesThatAreNotOurs)
{
    TempHome home;
    LinkInbox inbox;
    ASSERT_EQ(inbox.claim(), LinkInbox::Claim::primary);
    QSignalSpy links(&inbox, &LinkInbox::linkReceived);
    QSignalSpy activations(&inbox, &LinkInbox::activateRequested);
    // One message lacks the verb, one has the verb but no link, and one carries a foreign scheme
    // with a space in the host. The last would be a good link but for its newline, so a message
    // cut off by the disconnect must not count as complete.
    const QByteArray messages[] = {"hello\n", "open \n", "open http://exa mple.com/\n",
                                   "open tarnvales://new"};
    for (const QByteArray& message : messages) {
        QLocalSocket socket;
        socket.connectToServer(LocalSocketPath::forName(LinkInbox::defaultName()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(message);
        socket.waitForBytesWritten(5000);
        socket.disconnectFromServer();
    }
    // A well-formed message after them still arrives, and alone.
    LinkInbox later;
    // If one of the four messages above had been taken for a link, it would be in the spy before
    // this one, and the check of the first entry would fail.
    ASSERT_EQ(later.claim(QUrl(QStringLiteral("tarnvales://screen/today"))), LinkInbox::Claim::forwarded);
    ASSERT_TRUE(waitUntil([&] { return links.count() == 1; }));
    EXPECT_EQ(links.first().first().toUrl(), QUrl(QStringLiteral("tarnvales://screen/today")));
    EXPECT_EQ(activations.count(), 0);
}

TEST(LinkInbox, APeerThatStallsHoldsUpNeitherTheInboxNorOtherLaunches)
{
    TempHome home;
    LinkInbox inbox;
    ASSERT_EQ(inbox.claim(), LinkInbox::Claim::primary);
    QSignalSpy links(&inbox, &LinkInbox::linkReceived);
    const QString path = LocalSocketPath::forName(LinkInbox::defaultName());

    // Two peers stay open at once: one never sends a byte, the other sends its line in three
    // pieces. An inbox that waited on either of them would hold up the launch made in between.
    LocalPeer silent(path);
    ASSERT_TRUE(silent.isConnected());
    LocalPeer slow(path);
    ASSERT_TRUE(slow.isConnected());
    ASSERT_TRUE(slow.write("open tarnvales://scr"));
    // Running the event loop between the writes gives the inbox the chance to meet an unfinished
    // line, which it has to keep until the rest comes.
    flushEvents();
    ASSERT_TRUE(slow.write("een/to"));
    flushEvents();
    {
        LinkInbox later;
        ASSERT_EQ(later.claim(QUrl(QStringLiteral("tarnvales://new"))), LinkInbox::Claim::forwarded);
    }
    ASSERT_TRUE(waitUntil([&] { return links.count() == 1; }));
    ASSERT_TRUE(slow.write("day\n"));
    ASSERT_TRUE(waitUntil([&] { return links.count() == 2; }));
    // The order shows that the later launch overtook the slow peer, whose pieces "scr", "een/to"
    // and "day" were still joined into one link.
    EXPECT_EQ(links[0][0].toUrl(), QUrl(QStringLiteral("tarnvales://new")));
    EXPECT_EQ(links[1][0].toUrl(), QUrl(QStringLiteral("tarnvales://screen/today")));
    // One message per connection.
    EXPECT_TRUE(waitUntil([&] { return slow.isClosedByServer(); }));
    EXPECT_FALSE(silent.isClosedByServer());
}

TEST(LinkInbox, TakesAMessageUpToItsLimitAndCutsOffAPeerSendingMore)
{
    TempHome home;
    LinkInbox inbox;
    ASSERT_EQ(inbox.claim(), LinkInbox::Claim::primary);
    QSignalSpy links(&inbox, &LinkInbox::linkReceived);
    const QString path = LocalSocketPath::forName(LinkInbox::defaultName());

    constexpr qsizetype limit = 64 * 1024;
    const QByteArray start = "open tarnvales://new?pad=";
    // Builds a valid message of exactly size bytes, newline included. The start is 25 bytes long,
    // so for 65536 the padding is 65536 - 25 - 1 = 65510 letters.
    const auto padded = [&](qsizetype size) -> QByteArray {
        return start + QByteArray(size - start.size() - 1, 'a') + '\n';
    };
    struct Case
    {
        QByteArray sent;
        int links;
    };
    // The links column is a running total, not a count per case: the message at the limit adds the
    // single link and the other two add none. The last case has no newline, so the inbox has to
    // cut the peer off by size without waiting for the end of a line.
    const Case cases[] = {
        {padded(limit), 1},
        {padded(limit + 1), 1},
        {QByteArray(limit + 1, 'a'), 1},
    };
    // Taken once the inbox is listening, so its own socket is not counted as new. After the loop
    // an empty difference means that the served and the cut-off connections were all closed.
    const QSet<int> descriptors = LocalPeer::openDescriptors();
    for (const Case& c : cases) {
        LocalPeer peer(path);
        ASSERT_TRUE(peer.isConnected());
        ASSERT_TRUE(peer.write(c.sent));
        EXPECT_TRUE(waitUntil([&] { return peer.isClosedByServer(); })) << c.sent.size();
        EXPECT_EQ(links.count(), c.links) << c.sent.size();
    }
    // Of the 65536 bytes sent, five are "open " and one is the newline, which leaves 65530 for the
    // URL.
    EXPECT_EQ(links.first().first().toUrl().toEncoded().size(), limit - 6);
    EXPECT_TRUE(LocalPeer::openedSince(descriptors).isEmpty());
}

TEST(LinkInbox, TheSocketFileIsThisUsersAloneAndGoesWithTheInbox)
{
    TempHome home;
    const QString path = LocalSocketPath::forName(LinkInbox::defaultName());
    {
        // However open the mask of the process that makes it.
        const mode_t mask = ::umask(0);
        // With the mask at 0 the mode comes from the inbox alone and not from a strict umask that
        // happens to be set. The mask is put back before the first ASSERT, which would leave the
        // test early.
        LinkInbox inbox;
        const LinkInbox::Claim claim = inbox.claim();
        ::umask(mask);
        ASSERT_EQ(claim, LinkInbox::Claim::primary);
        struct stat info = {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(LinkInbox, FindsOurLinkOnTheCommandLine)
{
    struct Case
    {
        QStringList arguments;
        QUrl expected;
    };
    // The first argument is the program itself and is skipped, so a link in that place yields an
    // empty URL. The scheme matches in upper case too, and other options may stand before the
    // link.
    const Case cases[] = {
        {{QStringLiteral("Dunmere")}, QUrl()},
        {{QStringLiteral("Dunmere"), QStringLiteral("tarnvales://chat/mac-1")},
         QUrl(QStringLiteral("tarnvales://chat/mac-1"))},
        {{QStringLiteral("Dunmere"), QStringLiteral("--verbose"),
          QStringLiteral("TARNVALES://pair?relay=r&id=i")},
         QUrl(QStringLiteral("TARNVALES://pair?relay=r&id=i"))},
        {{QStringLiteral("Dunmere"), QStringLiteral("https://example.com/")}, QUrl()},
        {{QStringLiteral("tarnvales://new")}, QUrl()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkInbox::linkFromArguments(c.arguments), c.expected)
            << c.arguments.join(u' ').toStdString();
}

TEST(LinkInbox, AnotherProgramDeliversALinkOnlyToARunningInstance)
{
    TempHome home;
    const QUrl link(QStringLiteral("tarnvales://chat/c1"));
    EXPECT_FALSE(LinkInbox::deliver(link)) << "no instance runs";

    LinkInbox inbox;
    ASSERT_EQ(inbox.claim(), LinkInbox::Claim::primary);
    QSignalSpy links(&inbox, &LinkInbox::linkReceived);
    QSignalSpy activations(&inbox, &LinkInbox::activateRequested);
    // An instance is running by now, so the refusal comes from the empty link itself. It must not
    // turn into an activation request either, which the count at the end confirms.
    EXPECT_FALSE(LinkInbox::deliver(QUrl())) << "an empty link is not sent";
    EXPECT_TRUE(LinkInbox::deliver(link));
    ASSERT_TRUE(waitUntil([&] { return links.count() == 1; }));
    EXPECT_EQ(links.first().first().toUrl(), link);
    EXPECT_EQ(activations.count(), 0);
}
