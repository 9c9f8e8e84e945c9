#include "widget/Chat.h"

#include "core/Json.h"
#include "core/Session.h"
#include "core/WireTime.h"

std::optional<Dot> dotFromRaw(int raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<Dot>(raw);
}

std::optional<SessionList::Remote> SessionList::Remote::fromJson(const QJsonObject& object)
{
    return Json::record(
        object, Json::field("id", &SessionList::Remote::id), Json::field("kind", &SessionList::Remote::kind),
        Json::field("title", &SessionList::Remote::title),
        Json::field("modelLabel", &SessionList::Remote::modelLabel),
        Json::field("activity", &SessionList::Remote::activity),
        Json::field("replyAt", &SessionList::Remote::replyAt),
        Json::field("open", &SessionList::Remote::open), Json::field("note", &SessionList::Remote::note));
}

std::optional<SessionList> SessionList::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    SessionList list;
    list.sessions = r.list<Remote>(QLatin1StringView("sessions"), &Remote::fromJson);
    if (!r.ok())
        return std::nullopt;
    return list;
}

Chat Chat::fromRemote(const SessionList::Remote& remote, const QString& baseId)
{
    Chat chat;
    chat.id = chatKey(baseId, remote.id);
    // A number that fits no time (the JSON allows 1e300) gives no time rather than an overflow.
    if (const std::optional<qint64> ms =
            remote.replyAt ? WireTime::millisFromNumber(*remote.replyAt) : std::nullopt)
        chat.at = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    const QString activity = remote.activity.value_or(QString());
    if (activity == QLatin1StringView("permission"))
        chat.dot = Dot::allow;
    else if (activity == QLatin1StringView("working"))
        chat.dot = Dot::working;
    else if (remote.open.value_or(false))
        chat.dot = Dot::open;
    else
        chat.dot = Dot::none;
    const QString label =
        remote.modelLabel
            ? *remote.modelLabel
            : (remote.kind == QLatin1StringView("grok") ? QStringLiteral("Grok") : QStringLiteral("Claude"));
    chat.badge = label.toUpper();
    chat.title = remote.title;
    if (chat.dot != Dot::none)
        chat.note = remote.note;
    return chat;
}
