#include "widget/Placement.h"

#include "core/Json.h"
#include "platform/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdlib>

std::optional<Placement> Placement::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Placement p;
    p.id = r.string(QLatin1StringView("id"));
    p.kind = r.string(QLatin1StringView("kind"));
    const QString family = r.string(QLatin1StringView("family"));
    const qint64 x = r.integer(QLatin1StringView("x"));
    const qint64 y = r.integer(QLatin1StringView("y"));
    p.configuration = r.optObject(QLatin1StringView("configuration")).value_or(QJsonObject());
    if (!r.ok() || p.id.isEmpty() || p.kind.isEmpty())
        return std::nullopt;
    const std::optional<WidgetFamily> f = fromString<WidgetFamily>(family);
    // Far outside any screen is no place; the window system would clamp it anyway.
    constexpr qint64 kLimit = 1'000'000;
    if (!f || std::abs(x) > kLimit || std::abs(y) > kLimit)
        return std::nullopt;
    p.family = *f;
    p.position = QPoint(int(x), int(y));
    return p;
}

QJsonObject Placement::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1StringView("id"), id);
    o.insert(QLatin1StringView("kind"), kind);
    o.insert(QLatin1StringView("family"), toString(family));
    o.insert(QLatin1StringView("x"), position.x());
    o.insert(QLatin1StringView("y"), position.y());
    if (!configuration.isEmpty())
        o.insert(QLatin1StringView("configuration"), configuration);
    return o;
}

namespace PlacementStore {

QString path()
{
    return AppPaths::configHome() + QStringLiteral("/TarnvalesWidgetMac/placements.json");
}

std::optional<QList<Placement>> load()
{
    QFile file(path());
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return QList<Placement>();
    const std::optional<QJsonArray> array = Json::parseArray(file.readAll());
    if (!array)
        return QList<Placement>();
    QList<Placement> out;
    for (const QJsonValue& value : *array) {
        if (std::optional<Placement> p =
                value.isObject() ? Placement::fromJson(value.toObject()) : std::nullopt)
            out.append(std::move(*p));
    }
    return out;
}

bool save(const QList<Placement>& placements)
{
    QJsonArray array;
    for (const Placement& p : placements)
        array.append(p.toJson());
    if (!AppPaths::ensurePrivateDir(QFileInfo(path()).absolutePath()).ok)
        return false;
    return AppPaths::writePrivateFile(path(), QJsonDocument(array).toJson(QJsonDocument::Indented)).ok;
}

int removeStaleTemporaries(const QDateTime& olderThan)
{
    return AppPaths::removeStaleTemporaries(QFileInfo(path()).absolutePath(), olderThan, false);
}

} // namespace PlacementStore
