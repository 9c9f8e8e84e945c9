/*
 * Turns reply bodies into records and request records into JSON. Each fromJson() reads its fields
 * through one JsonReader and asks ok() once, after the last read, so a failure gives nullopt and
 * not a half-filled record. A new field must therefore be read before that check.
 */
#include "main/MainReplies.h"

#include "core/Json.h"

#include <QJsonArray>

std::optional<SessionList> SessionList::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    SessionList l;
    l.sessions = r.list<RemoteSession>(QLatin1StringView("sessions"), &RemoteSession::fromJson);
    if (!r.ok())
        return std::nullopt;
    return l;
}

std::optional<SessionList> SessionList::decode(const QByteArray& body)
{
    return Json::decode<SessionList>(body);
}

// Writes the same "sessions" key that fromJson() reads, so the two must change together.
QJsonObject SessionList::toJson() const
{
    QJsonArray a;
    for (const RemoteSession& s : sessions)
        a.append(s.toJson());
    return QJsonObject{{QStringLiteral("sessions"), a}};
}

std::optional<TerminalList> TerminalList::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    TerminalList l;
    l.terminals = r.list<TerminalRef>(QLatin1StringView("terminals"), &TerminalRef::fromJson);
    if (!r.ok())
        return std::nullopt;
    return l;
}

std::optional<TerminalList> TerminalList::decode(const QByteArray& body)
{
    return Json::decode<TerminalList>(body);
}

std::optional<MacSessionList> MacSessionList::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    MacSessionList l;
    l.sessions = r.list<MacSession>(QLatin1StringView("sessions"), &MacSession::fromJson);
    if (!r.ok())
        return std::nullopt;
    return l;
}

std::optional<MacSessionList> MacSessionList::decode(const QByteArray& body)
{
    return Json::decode<MacSessionList>(body);
}

std::optional<ErrorBody> ErrorBody::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    ErrorBody e{r.string(QLatin1StringView("error"))};
    if (!r.ok())
        return std::nullopt;
    return e;
}

std::optional<ErrorBody> ErrorBody::decode(const QByteArray& body)
{
    return Json::decode<ErrorBody>(body);
}

QJsonObject NamingLine::toJson() const
{
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("text"), text}};
}

// Lines keep their list order, and an empty history is sent as an empty array, not left out.
QJsonObject NamingAsk::toJson() const
{
    QJsonArray a;
    for (const NamingLine& line : history)
        a.append(line.toJson());
    return QJsonObject{{QStringLiteral("history"), a}};
}

std::optional<NamingReply> NamingReply::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    NamingReply n;
    // Both fields are optional, so an answer with only a title or only an error still decodes. The
    // caller has to look at which one is set.
    n.title = r.optString(QLatin1StringView("title"));
    n.error = r.optString(QLatin1StringView("error"));
    if (!r.ok())
        return std::nullopt;
    return n;
}

std::optional<NamingReply> NamingReply::decode(const QByteArray& body)
{
    return Json::decode<NamingReply>(body);
}

// Leaves branch, behind, remote and pr at their defaults even when the body holds them, so a
// `behind` of 0 from here means "not read", not "up to date".
std::optional<BranchStatus> BranchStatus::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    BranchStatus b;
    b.base = r.string(QLatin1StringView("base"));
    b.ahead = r.integer(QLatin1StringView("ahead"));
    b.dirty = r.integer(QLatin1StringView("dirty"));
    if (!r.ok())
        return std::nullopt;
    return b;
}

std::optional<BranchStatus> BranchStatus::decode(const QByteArray& body)
{
    return Json::decode<BranchStatus>(body);
}

// Parses the body itself because it demands more fields than fromJson(). A body with base "main",
// ahead 2 and dirty 0 is enough for fromJson() but gives nullopt here, since branch, behind and
// remote are absent. A body that does not parse to an object is turned away before any field is
// read.
std::optional<BranchStatus> BranchStatus::decodeComplete(const QByteArray& body)
{
    const std::optional<QJsonObject> object = Json::parseObject(body);
    if (!object)
        return std::nullopt;
    JsonReader r(*object);
    BranchStatus b;
    b.branch = r.string(QLatin1StringView("branch"));
    b.base = r.string(QLatin1StringView("base"));
    b.ahead = r.integer(QLatin1StringView("ahead"));
    b.behind = r.integer(QLatin1StringView("behind"));
    b.dirty = r.integer(QLatin1StringView("dirty"));
    b.remote = r.boolean(QLatin1StringView("remote"));
    b.pr = r.optString(QLatin1StringView("pr"));
    if (!r.ok())
        return std::nullopt;
    return b;
}
