/*
 * Shows, replaces and closes desktop notifications over D-Bus without blocking, keeping one entry
 * per identifier and a reverse map from server numbers. A post goes through send, and its answer
 * arrives in onNotifyAnswered, which records the number and then carries out whatever was asked
 * meanwhile. At most one Notify call per identifier is in flight, because the number needed to
 * replace or close a notification is known only after the answer. Both maps must change together,
 * or clicks and closings would reach the wrong entry.
 */
#include "platform/DBusNotificationCenter.h"

#include "platform/AnswerLater.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

DBusNotificationCenter::DBusNotificationCenter(const QDBusConnection& connection, QObject* parent)
    : NotificationCenter(parent), m_connection(connection)
{
    // Without a bus, post makes no entries either, so withdraw finds nothing and no call is sent.
    if (!m_connection.isConnected())
        return;
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                         SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                         SLOT(onNotificationClosed(uint, uint)));
}

QString DBusNotificationCenter::escapeMarkup(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // One pass into a new string, so the ampersand of an entity just written is not escaped again.
    for (QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

void DBusNotificationCenter::requestAuthorization(QObject* context, AuthorizationCallback done)
{
    const QPointer<QObject> guard(context);
    // A null context counts as a dead one: the callback is then not run.
    auto answer = [guard, done = std::move(done)](bool granted) {
        if (done && guard)
            done(granted);
    };
    if (!m_connection.isConnected()) {
        answerLater(this, [answer] { answer(false); });
        return;
    }
    // The desktop asks nobody's permission; a server that answers is a yes. Asking also starts a
    // server that the bus activates on demand.
    auto* watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(call(QStringLiteral("GetServerInformation"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answer] {
        watcher->deleteLater();
        answer(!watcher->isError());
    });
}

void DBusNotificationCenter::post(const UserNotification& notification)
{
    if (!m_connection.isConnected() || notification.identifier.isEmpty())
        return;
    Entry& entry = m_entries[notification.identifier];
    if (entry.inFlight) {
        // Only the latest waiting post is kept. It also cancels an earlier withdrawal: post,
        // withdraw, post again before the answer leaves the second post to be sent.
        entry.queued = notification;
        entry.withdrawn = false;
        return;
    }
    send(notification);
}

void DBusNotificationCenter::send(const UserNotification& notification)
{
    Entry& entry = m_entries[notification.identifier];
    entry.inFlight = true;
    // Set on sending, not on queuing, so a click while a post is queued still reports the data of
    // the one last sent.
    entry.userInfo = notification.userInfo;

    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("dunmere"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    if (notification.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);

    // The entry's server number goes along as the one to replace; 0 asks for a new notification.
    QDBusMessage message = call(QStringLiteral("Notify"));
    // The summary is plain text by the protocol; the body may be read as markup, so it is escaped
    // to show exactly what the app gave.
    message << QStringLiteral("Dunmere") << entry.serverId << QStringLiteral("dunmere") << notification.title
            << escapeMarkup(notification.body) << QStringList{kDefaultAction, QStringLiteral("Open")} << hints
            << qint32(-1);

    const QString identifier = notification.identifier;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        onNotifyAnswered(identifier, reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
    });
}

void DBusNotificationCenter::onNotifyAnswered(const QString& identifier, std::optional<uint> serverId)
{
    auto it = m_entries.find(identifier);
    if (it == m_entries.end())
        return;
    it->inFlight = false;
    // A failed call leaves the old number in place, since the earlier notification may still be on
    // screen. If the server answers 8 where 7 was known, 7 leaves the reverse map before 8 enters
    // it.
    if (serverId && *serverId != it->serverId) {
        if (it->serverId != 0)
            m_identifiers.remove(it->serverId);
        it->serverId = *serverId;
        m_identifiers.insert(*serverId, identifier);
    }
    // Comes before the queued check; withdraw clears queued and post clears withdrawn, so the two
    // are not both set. The number is copied out first because forget erases the entry.
    if (it->withdrawn) {
        const uint id = it->serverId;
        forget(identifier);
        if (id != 0)
            close(id);
        return;
    }
    if (it->queued) {
        // Emptying queued before sending keeps the next answer from sending the same post again.
        const UserNotification next = *std::exchange(it->queued, std::nullopt);
        send(next);
        return;
    }
    // The call failed and nothing is on screen, so the entry has no more use.
    if (it->serverId == 0)
        forget(identifier);
}

void DBusNotificationCenter::withdraw(const QString& identifier)
{
    auto it = m_entries.find(identifier);
    if (it == m_entries.end())
        return;
    // The number may not be known yet, so the closing waits for onNotifyAnswered.
    if (it->inFlight) {
        it->withdrawn = true;
        it->queued.reset();
        return;
    }
    const uint id = it->serverId;
    forget(identifier);
    if (id != 0)
        close(id);
}

void DBusNotificationCenter::close(uint serverId)
{
    QDBusMessage message = call(QStringLiteral("CloseNotification"));
    message << serverId;
    // The answer is not awaited: the entry is already forgotten, so an error would change nothing.
    m_connection.asyncCall(message);
}

void DBusNotificationCenter::forget(const QString& identifier)
{
    auto it = m_entries.find(identifier);
    if (it == m_entries.end())
        return;
    // The number is removed only if it still maps to this identifier, so another entry's mapping
    // survives.
    if (it->serverId != 0 && m_identifiers.value(it->serverId) == identifier)
        m_identifiers.remove(it->serverId);
    m_entries.erase(it);
}

uint DBusNotificationCenter::serverId(const QString& identifier) const
{
    // Unlike the index operator, value() adds no entry for an unknown identifier; the default
    // Entry gives 0.
    return m_entries.value(identifier).serverId;
}

void DBusNotificationCenter::onActionInvoked(uint id, const QString& actionKey)
{
    if (actionKey != kDefaultAction)
        return;
    // A number not in the map belongs to no entry here and is ignored.
    const auto it = m_identifiers.constFind(id);
    if (it == m_identifiers.cend())
        return;
    // Copied, because a slot on activated may post or withdraw and so change the map the iterator
    // points into.
    const QString identifier = *it;
    Q_EMIT activated(identifier, m_entries.value(identifier).userInfo);
}

void DBusNotificationCenter::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    const auto it = m_identifiers.constFind(id);
    if (it == m_identifiers.cend())
        return;
    const QString identifier = *it;
    // Gone from the screen: a later post under the identifier shows a new one. A post on its way
    // keeps the entry until its answer arrives.
    if (m_entries.value(identifier).inFlight) {
        // Say 7 closes while its replacement is in flight: the entry drops to 0, so the answer is
        // recorded as new even if the server returns 7 again.
        m_identifiers.remove(id);
        m_entries[identifier].serverId = 0;
        return;
    }
    forget(identifier);
}
