#include "core/BaseInfo.h"

#include "core/Json.h"
#include "core/LocalBase.h"

std::optional<BaseInfo::Features> BaseInfo::Features::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Features f;
    f.mission = r.boolean(QLatin1StringView("mission"));
    f.grok = r.boolean(QLatin1StringView("grok"));
    f.browser = r.boolean(QLatin1StringView("browser"));
    f.usage = r.boolean(QLatin1StringView("usage"));
    f.scripts = r.optBoolean(QLatin1StringView("scripts"));
    f.email = r.optBoolean(QLatin1StringView("email"));
    f.texts = r.optBoolean(QLatin1StringView("texts"));
    f.scans = r.optBoolean(QLatin1StringView("scans"));
    f.ingest = r.optBoolean(QLatin1StringView("ingest"));
    f.voice = r.optBoolean(QLatin1StringView("voice"));
    f.terminal = r.optBoolean(QLatin1StringView("terminal"));
    if (!r.ok())
        return std::nullopt;
    return f;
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
