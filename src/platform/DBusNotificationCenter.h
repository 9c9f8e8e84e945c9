#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>

#include <optional>

// Notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). The server numbers notifications itself; this class keeps the map from our
// identifiers to its numbers, so that a post replaces and a withdrawal closes the right one, and a
// click ("default" action) comes back under our identifier. Without a server nothing is shown and
// nothing fails.
class DBusNotificationCenter final : public NotificationCenter
{
    Q_OBJECT
public:
    explicit DBusNotificationCenter(const QDBusConnection& connection, QObject* parent = nullptr);

    void requestAuthorization(QObject* context, AuthorizationCallback done) override;
    void post(const UserNotification& notification) override;
    void withdraw(const QString& identifier) override;

    // The server's number for a notification of ours; 0 while there is none (yet).
    uint serverId(const QString& identifier) const;

    // The body as a markup-reading server must get it to show exactly this text.
    static QString escapeMarkup(const QString& text);

private Q_SLOTS:
    // QtDBus connects bus signals by slot signature only, hence slots rather than lambdas.
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Entry
    {
        uint serverId = 0;
        // A Notify call waits for its answer; later changes wait for it, so that a second post
        // replaces the first instead of showing beside it.
        bool inFlight = false;
        std::optional<UserNotification> queued;
        bool withdrawn = false;
        QVariantMap userInfo;
    };

    void send(const UserNotification& notification);
    void onNotifyAnswered(const QString& identifier, std::optional<uint> serverId);
    void close(uint serverId);
    void forget(const QString& identifier);

    QDBusConnection m_connection;
    QHash<QString, Entry> m_entries;
    QHash<uint, QString> m_identifiers;
};
