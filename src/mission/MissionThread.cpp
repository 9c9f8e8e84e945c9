/*
 * Turns the JSON reply into a MissionThread through JsonReader. The fields are read first and ok()
 * is asked once at the end, so a thread, like each message built by line(), comes out complete or
 * as nullopt.
 */
#include "mission/MissionThread.h"

#include "core/Json.h"

namespace {

using L = QLatin1StringView;

std::optional<MissionThread::Line> line(const QJsonObject& o)
{
    JsonReader r(o);
    MissionThread::Line l;
    l.me = r.boolean(L("me"));
    l.who = r.optString(L("who"));
    l.when = r.string(L("when"));
    l.text = r.string(L("text"));
    l.photos = r.optIntegers(L("photos"));
    // The reads above do not stop at a failure, so this check has to stay after the last of them.
    if (!r.ok())
        return std::nullopt;
    return l;
}

} // namespace

std::optional<MissionThread> MissionThread::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    MissionThread t;
    t.kind = r.string(L("kind"));
    t.group = r.optBoolean(L("group"));
    t.messages = r.list<Line>(L("messages"), std::function<std::optional<Line>(const QJsonObject&)>(line));
    t.body = r.string(L("body"));
    t.html = r.optString(L("html"));
    if (!r.ok())
        return std::nullopt;
    return t;
}

std::optional<MissionThread> MissionThread::decode(const QByteArray& body)
{
    return Json::decode<MissionThread>(body);
}
