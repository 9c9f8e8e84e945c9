/*
 * Reads a plan's fields from JSON and checks the reader once after the last of them, so a failed
 * read yields no plan instead of a half-filled one.
 */
#include "mission/TriagePlan.h"

#include "core/Json.h"

std::optional<TriagePlan> TriagePlan::fromJson(const QJsonObject& object)
{
    using L = QLatin1StringView;
    JsonReader r(object);
    TriagePlan p;
    p.title = r.string(L("title"));
    p.what = r.string(L("what"));
    p.kind = r.string(L("kind"));
    p.home = r.string(L("home"));
    p.homePath = r.string(L("homePath"));
    p.payload = r.optString(L("payload"));
    if (!r.ok())
        return std::nullopt;
    return p;
}

std::optional<TriagePlan> TriagePlan::decode(const QByteArray& body)
{
    return Json::decode<TriagePlan>(body);
}
