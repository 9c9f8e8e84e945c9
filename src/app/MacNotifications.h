#pragma once

#include "core/Session.h"
#include "session/PermissionNotifier.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class NotificationCenter;

// Tells the user when an agent waits for an Allow/Deny answer, even while the app is in the
// background: one notification per waiting chat ("allow-<chat key>"), replaced when posted again,
// withdrawn once the chat no longer waits. A click asks the app's link handling to open the chat
// through its deep link (linkActivated). Main thread only.
class MacNotifications : public QObject, public PermissionNotifier
{
    Q_OBJECT
public:
    using AppActive = std::function<bool()>;

    // Listens to the notification centre that is the shared one when listen() is called or the
    // first notification goes out, and posts there.
    explicit MacNotifications(QObject* parent = nullptr);
    ~MacNotifications() override;

    // The app's one instance, made on first use and kept for the life of the process; the chat
    // screens report their permission asks to it.
    static MacNotifications& shared();

    // Starts listening to the notification centre, so that a click on a notification an earlier
    // run left on screen reaches linkActivated. The app calls it once its first frame is on
    // screen: the desktop's centre subscribes to its signals on the session bus, one round trip
    // each, which the first frame need not wait for.
    void listen();

    // Permission to notify has been requested in this run.
    bool asked() const { return m_asked; }
    // Chats that count as notified: posted, or skipped because the chat was on screen.
    QSet<QString>& active() { return m_active; }
    const QSet<QString>& active() const { return m_active; }
    // The permission ask last notified per chat, so the session screen notifies each ask once.
    QHash<QString, QString>& requests() { return m_requests; }
    const QHash<QString, QString>& requests() const { return m_requests; }

    // The main window's whole chat list and the key of the chat on screen: notifies chats that
    // started waiting and withdraws the notifications of chats that stopped.
    void update(const QList<Session>& sessions, const std::optional<QString>& shown);
    // The session screen's handling of one permission ask of its chat.
    void notifyAsk(const QString& key, const QString& requestId, const QString& title,
                   const QString& tool) override;
    void post(const QString& key, const QString& title, const QString& tool);
    void clear(const QString& key) override;

    // The tool a waiting chat's note names ("Allow: Bash ls" → "Bash"); "A tool" when none.
    static QString toolName(const std::optional<QString>& note);
    static QString identifier(const QString& key) { return QStringLiteral("allow-") + key; }
    // The chat link a click on a notification with this user information leads to.
    static std::optional<QUrl> chatLink(const QVariantMap& userInfo);

    // Whether the app is the active application; tests replace the desktop's answer.
    void setAppActive(AppActive isActive) { m_appActive = std::move(isActive); }
    bool isAppActive() const;

Q_SIGNALS:
    // A notification was clicked: the app should come forward and open this link.
    void linkActivated(const QUrl& link);

private:
    void onActivated(const QString& identifier, const QVariantMap& userInfo);
    NotificationCenter& center();

    bool m_asked = false;
    // The first post waits for the user's permission; chats cleared meanwhile are not posted.
    bool m_asking = false;
    QSet<QString> m_withdrawnWhileAsking;
    QSet<QString> m_active;
    QHash<QString, QString> m_requests;
    bool m_listening = false;
    QPointer<NotificationCenter> m_center;
    AppActive m_appActive;
};
