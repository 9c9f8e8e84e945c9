#include "platform/UnityBadge.h"

#include "support/Wait.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace {

// A dock listening for launcher-entry updates on its own bus connection.
class DockListener : public QObject
{
    Q_OBJECT
public:
    QList<std::pair<QString, QVariantMap>> updates;

public Q_SLOTS:
    void update(const QString& appUri, const QVariantMap& properties)
    {
        updates.append({appUri, properties});
    }
};

} // namespace

TEST(UnityBadge, BroadcastsCountChangesForOurDesktopEntry)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (the suite runs under dbus-run-session)";
    QDBusConnection dock = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock"));
    DockListener listener;
    // Only this process's badge: other test processes on the same bus update theirs meanwhile.
    const QString ours = QDBusConnection::sessionBus().baseService();
    ASSERT_TRUE(dock.connect(ours, QString::fromLatin1(UnityBadge::kObjectPath),
                             QString::fromLatin1(UnityBadge::kInterface), QStringLiteral("Update"), &listener,
                             SLOT(update(QString, QVariantMap))));

    UnityBadge badge(QDBusConnection::sessionBus());
    badge.setCount(3);
    ASSERT_TRUE(waitUntil([&] { return listener.updates.size() == 1; }));
    EXPECT_EQ(listener.updates[0].first, QStringLiteral("application://dunmere.desktop"));
    EXPECT_EQ(listener.updates[0].second.value(QStringLiteral("count")).toLongLong(), 3);
    EXPECT_EQ(listener.updates[0].second.value(QStringLiteral("count-visible")).toBool(), true);

    badge.setCount(3);
    badge.setCount(-2);
    ASSERT_TRUE(waitUntil([&] { return listener.updates.size() == 2; }));
    EXPECT_EQ(listener.updates[1].second.value(QStringLiteral("count")).toLongLong(), 0);
    EXPECT_EQ(listener.updates[1].second.value(QStringLiteral("count-visible")).toBool(), false);
    EXPECT_EQ(badge.count(), 0);

    dock.disconnect(ours, QString::fromLatin1(UnityBadge::kObjectPath),
                    QString::fromLatin1(UnityBadge::kInterface), QStringLiteral("Update"), &listener,
                    SLOT(update(QString, QVariantMap)));
    QDBusConnection::disconnectFromBus(QStringLiteral("dock"));
}

TEST(UnityBadge, WithoutABusItOnlyRemembersTheCount)
{
    UnityBadge badge(QDBusConnection(QStringLiteral("no-such-connection")));
    badge.setCount(5);
    EXPECT_EQ(badge.count(), 5);
}

#include "BadgeTest.moc"
