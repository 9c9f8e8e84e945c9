#include "core/RemoteDraft.h"

#include "core/Json.h"
#include "core/WireTime.h"

std::optional<RemoteDraft> RemoteDraft::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    QString text = r.string(QLatin1StringView("text"));
    const double at = r.number(QLatin1StringView("at"));
    QString from = r.string(QLatin1StringView("from"));
    if (!r.ok())
        return std::nullopt;
    const auto ms = WireTime::millisFromNumber(at);
    if (!ms)
        return std::nullopt;
    return RemoteDraft{std::move(text), *ms, std::move(from)};
}

QJsonObject RemoteDraft::toJson() const
{
    return QJsonObject{
        {QStringLiteral("text"), text},
        {QStringLiteral("at"), at},
        {QStringLiteral("from"), from},
    };
}
