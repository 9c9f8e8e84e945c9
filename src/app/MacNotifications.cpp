#include "app/MacNotifications.h"

#include "platform/AnswerLater.h"
#include "platform/AppLifetime.h"
#include "platform/NotificationCenter.h"

#include <QGuiApplication>

namespace {

const QString kChatKey = QStringLiteral("chat");

UserNotification makeNotification(const QString& key, const QString& title, const QString& tool)
{
    UserNotification n;
    n.identifier = MacNotifications::identifier(key);
    n.title = title;
    n.body = tool + QStringLiteral(" wants to run");
    n.userInfo.insert(kChatKey, key);
    n.sound = true;
    return n;
}

// Spaces and tabs only: a note's line breaks are part of its text.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

MacNotifications::MacNotifications(QObject* parent) : QObject(parent) {}

MacNotifications::~MacNotifications() = default;

MacNotifications& MacNotifications::shared()
{
    // The application object ends it as it goes. The notification centre it listens to is made
    // after it (listen()), so ends first: it is held weakly.
    static AppOwned<MacNotifications> instance;
    return instance.get([] {
        auto* made = new MacNotifications;
        PermissionNotifier::setShared(made);
        return made;
    });
}

void MacNotifications::listen()
{
    center();
}

NotificationCenter& MacNotifications::center()
{
    if (!m_listening) {
        m_listening = true;
        m_center = &NotificationCenter::shared();
        connect(m_center, &NotificationCenter::activated, this, &MacNotifications::onActivated);
    }
    return m_center ? *m_center : NotificationCenter::shared();
}

bool MacNotifications::isAppActive() const
{
    if (m_appActive)
        return m_appActive();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void MacNotifications::update(const QList<Session>& sessions, const std::optional<QString>& shown)
{
    QSet<QString> waiting;
    for (const Session& session : sessions) {
        if (session.activity == QStringLiteral("permission"))
            waiting.insert(session.chatKey());
    }

    const QSet<QString> stopped = m_active - waiting;
    for (const QString& key : stopped)
        clear(key);

    const bool appActive = isAppActive();
    for (const Session& session : sessions) {
        const QString key = session.chatKey();
        if (!waiting.contains(key) || m_active.contains(key))
            continue;
        m_active.insert(key);
        // A chat the user is looking at needs no notification, neither now nor later in this wait.
        if (appActive && shown == key)
            continue;
        post(key, session.title, toolName(session.note));
    }
}

void MacNotifications::notifyAsk(const QString& key, const QString& requestId, const QString& title,
                                 const QString& tool)
{
    const auto known = m_requests.constFind(key);
    if (known != m_requests.cend() && *known == requestId)
        return;
    m_requests.insert(key, requestId);
    if (isAppActive() || m_active.contains(key))
        return;
    m_active.insert(key);
    post(key, title, tool);
}

void MacNotifications::post(const QString& key, const QString& title, const QString& tool)
{
    const UserNotification notification = makeNotification(key, title, tool);
    if (m_asked) {
        center().post(notification);
        return;
    }
    m_asked = true;
    m_asking = true;
    QPointer<NotificationCenter> target(&center());
    center().requestAuthorization(this, [this, target, notification, key](bool granted) {
        m_asking = false;
        // A chat that stopped waiting while the user was being asked must not get a notification
        // that nothing would take away again.
        const bool withdrawn = m_withdrawnWhileAsking.contains(key);
        m_withdrawnWhileAsking.clear();
        if (granted && !withdrawn && target)
            target->post(notification);
    });
}

void MacNotifications::clear(const QString& key)
{
    m_active.remove(key);
    m_requests.remove(key);
    if (m_asking)
        m_withdrawnWhileAsking.insert(key);
    center().withdraw(identifier(key));
}

QString MacNotifications::toolName(const std::optional<QString>& note)
{
    const QString fallback = QStringLiteral("A tool");
    if (!note)
        return fallback;
    QStringView text = trimBlanks(*note);
    if (text.isEmpty())
        return fallback;
    if (text.startsWith(u"Allow:"))
        text = trimBlanks(text.mid(6));
    for (QStringView word : text.split(u' ', Qt::SkipEmptyParts))
        return word.toString();
    return fallback;
}

std::optional<QUrl> MacNotifications::chatLink(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(kChatKey);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString key = value.toString();
    if (key.isEmpty())
        return std::nullopt;
    // The characters a URL path may hold stay as they are, "/" between base and remote id included;
    // everything else (blanks, "?", "#", "%", non-ASCII) is escaped, so the key comes back whole
    // when the link is decoded once.
    const QByteArray encoded = QUrl::toPercentEncoding(key, QByteArrayLiteral("/!$&'()*+,;=:@"));
    const QUrl link(QStringLiteral("tarnvales://chat/") + QString::fromLatin1(encoded), QUrl::StrictMode);
    if (!link.isValid())
        return std::nullopt;
    return link;
}

void MacNotifications::onActivated(const QString& identifier, const QVariantMap& userInfo)
{
    Q_UNUSED(identifier);
    const std::optional<QUrl> link = chatLink(userInfo);
    if (!link)
        return;
    // Handed over from the event loop, so the notification server's call returns first.
    answerLater(this, [this, url = *link] { Q_EMIT linkActivated(url); });
}
