#include "core/BaseInfo.h"

#include "core/Json.h"
#include "core/LocalBase.h"

std::optional<BaseInfo::Features> BaseInfo::Features::fromJson(const QJsonObject& object)
{
    return Json::record(
        object, Json::field("mission", &BaseInfo::Features::mission),
        Json::field("grok", &BaseInfo::Features::grok), Json::field("browser", &BaseInfo::Features::browser),
        Json::field("usage", &BaseInfo::Features::usage),
        Json::field("scripts", &BaseInfo::Features::scripts),
        Json::field("email", &BaseInfo::Features::email), Json::field("texts", &BaseInfo::Features::texts),
        Json::field("scans", &BaseInfo::Features::scans), Json::field("ingest", &BaseInfo::Features::ingest),
        Json::field("voice", &BaseInfo::Features::voice),
        Json::field("terminal", &BaseInfo::Features::terminal));
}

QStringList BaseInfo::Features::missing() const
{
    const std::pair<const char*, std::optional<bool>> sources[] = {
        {"scripts", scripts}, {"email", email}, {"texts", texts}, {"scans", scans}, {"ingest", ingest},
    };
    QStringList out;
    for (const auto& [name, flag] : sources) {
        if (flag == false)
            out.append(QLatin1StringView(name));
    }
    return out;
}

std::optional<BaseInfo> BaseInfo::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    BaseInfo info;
    info.name = r.string(QLatin1StringView("name"));
    info.platform = r.optString(QLatin1StringView("platform"));
    const QJsonObject features = r.object(QLatin1StringView("features"));
    info.models = r.list<ModelOption>(QLatin1StringView("models"), &ModelOption::fromJson);
    info.vault = r.optString(QLatin1StringView("vault"));
    info.vaultPath = r.optString(QLatin1StringView("vaultPath"));
    info.mailAccounts = r.optStrings(QLatin1StringView("mailAccounts"));
    if (!r.ok())
        return std::nullopt;
    const auto f = Features::fromJson(features);
    if (!f)
        return std::nullopt;
    info.features = *f;
    return info;
}

bool baseOffers(const QString& baseId, const QHash<QString, BaseInfo>& about, BaseInfo::Feature feature)
{
    const auto it = about.constFind(baseId);
    if (it == about.constEnd())
        return baseId == LocalBase::macId();
    if (!it->features.mission)
        return false;
    return (it->features.*feature).value_or(true);
}
