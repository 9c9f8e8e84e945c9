/*
 * Checks DBusNotificationCenter against a fake notification server that lives in the same process
 * but on its own bus connection. A post travels over the session bus to the fake, which records it
 * and replies with an id; the center ties that id to the app's own identifier and uses it for
 * later replacements, withdrawals and clicks. Both ends need the event loop, so the tests wait for
 * serverId() or for the fake's records before they check anything. The fixture skips its tests
 * when there is no session bus or a real server already owns the name. The last two tests need no
 * bus at all.
 */
#include "platform/DBusNotificationCenter.h"

#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A notification server on its own bus connection, as a desktop would run one.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One recorded call, holding just the arguments that the tests look at. Notify() fills it by
    // position, so the order of the fields matters.
    struct Notify
    {
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    QList<Notify> notifies;
    QList<uint> closed;

public Q_SLOTS:
    // QtDBus derives the D-Bus method and its signature from the slot's name and parameter types.
    // Changing either means that a call made to the standard interface no longer finds it.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(appName);
        Q_UNUSED(icon);
        Q_UNUSED(timeout);
        notifies.append({replacesId, summary, body, actions, hints});
        // A replacement keeps its id and a new notification gets the next one: the first post gets
        // 41, a post that replaces 41 gets 41 again, and the next new one gets 42. The count
        // starts above 0 because 0 in replacesId means that nothing is replaced.
        return replacesId != 0 ? replacesId : m_next++;
    }
    // Only records the request and sends no NotificationClosed signal, so after a withdrawal the
    // center has to forget the id on its own.
    void CloseNotification(uint id) { closed.append(id); }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    // The return value is the first D-Bus output, and the non-const references become the outputs
    // after it.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

private:
    uint m_next = 41;
};

class NotificationCenterOnBus : public ::testing::Test
{
protected:
    // A skip here keeps the test body from running, but TearDown() still runs. stopServer()
    // therefore has to cope with a server that was never started.
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (the suite runs under dbus-run-session)";
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(kService))
            GTEST_SKIP() << "a real notification server owns the name on this bus";
    }

    void TearDown() override { stopServer(); }

    // The object is registered before the service name, so a client that sees the name appear also
    // finds something to call. The connection has a name of its own, which keeps it apart from the
    // shared sessionBus() that the center uses.
    void startServer()
    {
        m_server = std::make_unique<FakeNotificationServer>();
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications")));
        ASSERT_TRUE(m_connection->isConnected());
        ASSERT_TRUE(m_connection->registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                 m_server.get(), QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_connection->registerService(kService));
    }

    // Takes things down in the reverse order. Qt closes a bus connection only when its last
    // QDBusConnection copy is gone, so the copy held here is dropped along with the name; the next
    // test can then connect afresh under that name. The server object goes last, once nothing can
    // call it.
    void stopServer()
    {
        if (!m_connection)
            return;
        m_connection->unregisterService(kService);
        m_connection->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        m_connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
        m_server.reset();
    }

    // What the server sends when the user clicks or a notification goes away.
    void serverSignal(const QString& name, const QVariantList& arguments)
    {
        // The service name doubles as the interface name, since the two are the same for
        // notifications.
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"), kService, name);
        signal.setArguments(arguments);
        m_connection->send(signal);
    }

    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<QDBusConnection> m_connection;
};

// Builds a notification whose identifier is the key with "allow-" in front, so key "b1/r1" is
// looked up as "allow-b1/r1". The bare key travels along as "chat" in the data that a click hands
// back.
UserNotification permissionAsk(const QString& key, const QString& title, const QString& tool)
{
    return {QStringLiteral("allow-") + key,
            title,
            tool + QStringLiteral(" wants to run"),
            {{QStringLiteral("chat"), key}},
            true};
}

} // namespace

TEST_F(NotificationCenterOnBus, PostsReplacesWithdrawsAndReportsClicksByOurIdentifier)
{
    startServer();
    DBusNotificationCenter center(QDBusConnection::sessionBus());
    QSignalSpy activated(&center, &NotificationCenter::activated);

    center.post(permissionAsk(QStringLiteral("b1/r1"), QStringLiteral("Fix <div> & co"),
                              QStringLiteral("<b>Bash</b>")));
    // serverId() stays 0 until the server's reply has come in, so a value other than 0 means that
    // the round trip is complete.
    ASSERT_TRUE(waitUntil([&] { return center.serverId(QStringLiteral("allow-b1/r1")) != 0; }));
    ASSERT_EQ(m_server->notifies.size(), 1);
    const auto first = m_server->notifies.first();
    EXPECT_EQ(first.replacesId, 0u);
    // The summary is plain text and goes out as it is, while the body may hold markup and so has
    // to be escaped.
    EXPECT_EQ(first.summary, QStringLiteral("Fix <div> & co"));
    EXPECT_EQ(first.body, QStringLiteral("&lt;b&gt;Bash&lt;/b&gt; wants to run"));
    EXPECT_TRUE(first.actions.contains(QStringLiteral("default")));
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("dunmere"));
    const uint id = center.serverId(QStringLiteral("allow-b1/r1"));

    center.post(permissionAsk(QStringLiteral("b1/r1"), QStringLiteral("Fix"), QStringLiteral("Edit")));
    ASSERT_TRUE(waitUntil([&] { return m_server->notifies.size() == 2; }));
    // The second post has the same identifier, so it has to name the server's id in order to
    // update the notification instead of adding another.
    EXPECT_EQ(m_server->notifies[1].replacesId, id);

    serverSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated.first()[0].toString(), QStringLiteral("allow-b1/r1"));
    EXPECT_EQ(activated.first()[1].toMap(), (QVariantMap{{QStringLiteral("chat"), QStringLiteral("b1/r1")}}));

    center.withdraw(QStringLiteral("allow-b1/r1"));
    ASSERT_TRUE(waitUntil([&] { return m_server->closed == QList<uint>{id}; }));
    EXPECT_EQ(center.serverId(QStringLiteral("allow-b1/r1")), 0u);

    // A click on a notification that is not ours, or on another action, is not a click of ours.
    serverSignal(QStringLiteral("ActionInvoked"), {uint(999), QStringLiteral("default")});
    serverSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("other")});
    // This post serves as a fence. Messages from one sender arrive in order, so once the fake's
    // reply is here the two signals sent before it have been handled, and an unchanged count
    // really means that they were ignored.
    center.post(permissionAsk(QStringLiteral("b2/r2"), QStringLiteral("T"), QStringLiteral("Read")));
    ASSERT_TRUE(waitUntil([&] { return center.serverId(QStringLiteral("allow-b2/r2")) != 0; }));
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(NotificationCenterOnBus, ChangesMadeBeforeTheServerAnswersStillLandOnTheSameNotification)
{
    startServer();
    DBusNotificationCenter center(QDBusConnection::sessionBus());
    const QString key = QStringLiteral("allow-mac-chat");
    // The event loop does not run between these three posts, so the id that the later two should
    // replace is not known yet. The center has to keep the newest content until the reply comes
    // and then send that once.
    center.post(permissionAsk(QStringLiteral("mac-chat"), QStringLiteral("One"), QStringLiteral("Bash")));
    center.post(permissionAsk(QStringLiteral("mac-chat"), QStringLiteral("Two"), QStringLiteral("Bash")));
    center.post(permissionAsk(QStringLiteral("mac-chat"), QStringLiteral("Three"), QStringLiteral("Bash")));
    ASSERT_TRUE(waitUntil([&] { return m_server->notifies.size() == 2; }));
    // The middle post was overtaken while the first one was on its way: one replacement, the last.
    EXPECT_EQ(m_server->notifies[0].replacesId, 0u);
    EXPECT_EQ(m_server->notifies[1].replacesId, center.serverId(key));
    EXPECT_EQ(m_server->notifies[1].summary, QStringLiteral("Three"));

    center.post(permissionAsk(QStringLiteral("other"), QStringLiteral("X"), QStringLiteral("Y")));
    // The notification is already on its way but its id is still unknown, so the close request has
    // to wait for the reply. The server then sees the third post and one close, and the center
    // keeps no id.
    center.withdraw(QStringLiteral("allow-other"));
    ASSERT_TRUE(waitUntil([&] { return m_server->closed.size() == 1; }));
    EXPECT_EQ(m_server->notifies.size(), 3);
    EXPECT_EQ(center.serverId(QStringLiteral("allow-other")), 0u);
}

TEST_F(NotificationCenterOnBus, ANotificationTheServerClosedIsPostedAnew)
{
    startServer();
    DBusNotificationCenter center(QDBusConnection::sessionBus());
    center.post(permissionAsk(QStringLiteral("k"), QStringLiteral("T"), QStringLiteral("Bash")));
    ASSERT_TRUE(waitUntil([&] { return center.serverId(QStringLiteral("allow-k")) != 0; }));
    // Once the server reports the notification as closed, its id is dead. Posting with that id as
    // the one to replace would refer to something that no longer exists, so the next post has to
    // start again from 0.
    serverSignal(QStringLiteral("NotificationClosed"), {center.serverId(QStringLiteral("allow-k")), uint(2)});
    ASSERT_TRUE(waitUntil([&] { return center.serverId(QStringLiteral("allow-k")) == 0; }));
    center.post(permissionAsk(QStringLiteral("k"), QStringLiteral("T"), QStringLiteral("Bash")));
    ASSERT_TRUE(waitUntil([&] { return m_server->notifies.size() == 2; }));
    EXPECT_EQ(m_server->notifies[1].replacesId, 0u);
}

TEST_F(NotificationCenterOnBus, AuthorizationFollowsWhetherAServerAnswers)
{
    DBusNotificationCenter center(QDBusConnection::sessionBus());
    QObject context;
    Captured<bool> without;
    // No server is running yet, so the answer is false. The same center is asked again after the
    // server has started, which shows that the first answer is not kept.
    center.requestAuthorization(&context, without.callback());
    ASSERT_TRUE(without.wait());
    EXPECT_FALSE(without.value());
    // Posting and withdrawing with nobody listening is harmless.
    center.post(permissionAsk(QStringLiteral("k"), QStringLiteral("T"), QStringLiteral("Bash")));
    center.withdraw(QStringLiteral("allow-k"));
    ASSERT_TRUE(waitUntil([&] { return center.serverId(QStringLiteral("allow-k")) == 0; }));

    startServer();
    Captured<bool> with;
    center.requestAuthorization(&context, with.callback());
    ASSERT_TRUE(with.wait());
    EXPECT_TRUE(with.value());
}

TEST(DBusNotificationCenter, WithoutABusNothingIsShownAndNothingFails)
{
    // A QDBusConnection made from a name that was never connected is a disconnected one. This test
    // does without the fixture, so it runs on machines without a session bus too.
    DBusNotificationCenter center(QDBusConnection(QStringLiteral("no-such-connection")));
    QObject context;
    Captured<bool> answer;
    center.requestAuthorization(&context, answer.callback());
    // The answer must not come from inside the call even though it could be known at once, so
    // callers see the same order of events with and without a bus.
    EXPECT_FALSE(answer.has());
    ASSERT_TRUE(answer.wait());
    EXPECT_FALSE(answer.value());
    center.post(permissionAsk(QStringLiteral("k"), QStringLiteral("T"), QStringLiteral("Bash")));
    center.withdraw(QStringLiteral("allow-k"));
    EXPECT_EQ(center.serverId(QStringLiteral("allow-k")), 0u);
}

TEST(DBusNotificationCenter, EscapesExactlyTheMarkupCharacters)
{
    // Text that already looks escaped is escaped again, so "&amp;" becomes "&amp;amp;" and the
    // user sees what was written. Quotes stay as they are.
    EXPECT_EQ(DBusNotificationCenter::escapeMarkup(QStringLiteral("a<b>&c \"d\" 'e' &amp;")),
              QStringLiteral("a&lt;b&gt;&amp;c \"d\" 'e' &amp;amp;"));
}

#include "NotificationCenterTest.moc"
