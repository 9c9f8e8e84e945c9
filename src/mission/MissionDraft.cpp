#include "mission/MissionDraft.h"

#include "core/Json.h"

std::optional<MissionDraft> MissionDraft::fromJson(const QJsonObject& object)
{
    using L = QLatin1StringView;
    JsonReader r(object);
    MissionDraft d;
    d.kind = r.string(L("kind"));
    d.account = r.string(L("account"));
    d.personal = r.optString(L("personal"));
    d.to = r.string(L("to"));
    d.subject = r.string(L("subject"));
    d.body = r.string(L("body"));
    d.inReplyTo = r.string(L("inReplyTo"));
    d.refs = r.optStrings(L("refs"));
    d.handle = r.optString(L("handle"));
    d.group = r.optBoolean(L("group"));
    d.members = r.optStrings(L("members"));
    d.warning = r.optString(L("warning"));
    d.attachments = r.optStrings(L("attachments"));
    if (!r.ok())
        return std::nullopt;
    return d;
}

std::optional<MissionDraft> MissionDraft::decode(const QByteArray& body)
{
    return Json::decode<MissionDraft>(body);
}
