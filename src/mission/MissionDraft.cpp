/*
 * Turns the JSON of a drafted reply into a MissionDraft through the shared Json helpers, from raw
 * bytes or from an object already parsed.
 */
#include "mission/MissionDraft.h"

#include "core/Json.h"

std::optional<MissionDraft> MissionDraft::fromJson(const QJsonObject& object)
{
    // Pairs each key with the member of the same name. A member added to the struct has to be
    // listed here too, or it keeps its default value.
    return Json::record(
        object, Json::field("kind", &MissionDraft::kind), Json::field("account", &MissionDraft::account),
        Json::field("personal", &MissionDraft::personal), Json::field("to", &MissionDraft::to),
        Json::field("subject", &MissionDraft::subject), Json::field("body", &MissionDraft::body),
        Json::field("inReplyTo", &MissionDraft::inReplyTo), Json::field("refs", &MissionDraft::refs),
        Json::field("handle", &MissionDraft::handle), Json::field("group", &MissionDraft::group),
        Json::field("members", &MissionDraft::members), Json::field("warning", &MissionDraft::warning),
        Json::field("attachments", &MissionDraft::attachments));
}

std::optional<MissionDraft> MissionDraft::decode(const QByteArray& body)
{
    return Json::decode<MissionDraft>(body);
}
