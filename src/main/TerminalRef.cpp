#include "main/TerminalRef.h"

#include "core/Json.h"
#include "core/LocalBase.h"
#include "core/WireTime.h"

std::optional<TerminalRef> TerminalRef::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    TerminalRef t;
    // The local base until whoever read the list names the base it came from.
    t.baseId = LocalBase::macId();
    t.id = r.string(QLatin1StringView("id"));
    t.title = r.string(QLatin1StringView("title"));
    t.path = r.optString(QLatin1StringView("path"));
    const std::optional<double> started = r.optNumber(QLatin1StringView("startedAt"));
    if (!r.ok())
        return std::nullopt;
    if (started) {
        const std::optional<qint64> ms = WireTime::millisFromNumber(*started);
        if (!ms)
            return std::nullopt;
        t.startedAt = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    }
    return t;
}

QJsonObject TerminalRef::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
    if (path)
        o.insert(QStringLiteral("path"), *path);
    if (startedAt)
        o.insert(QStringLiteral("startedAt"), double(startedAt->toMSecsSinceEpoch()));
    return o;
}
