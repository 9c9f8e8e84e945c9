#include "main/Usage.h"

#include "core/Json.h"

namespace {

template <typename T> bool readOptional(JsonReader& r, QLatin1StringView key, std::optional<T>& out)
{
    const std::optional<QJsonObject> o = r.optObject(key);
    if (!r.ok())
        return false;
    if (!o)
        return true;
    out = T::fromJson(*o);
    return out.has_value();
}

std::optional<QMap<QString, Usage::Count>> readCounts(const QJsonObject& object)
{
    QMap<QString, Usage::Count> out;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const std::optional<Usage::Count> count = Usage::Count::fromJson(it.value().toObject());
        if (!count)
            return std::nullopt;
        out.insert(it.key(), *count);
    }
    return out;
}

} // namespace

std::optional<Usage::Window> Usage::Window::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Window w;
    w.percent = r.integer(QLatin1StringView("percent"));
    w.resetsAt = r.optNumber(QLatin1StringView("resetsAt"));
    w.at = r.optNumber(QLatin1StringView("at"));
    if (!r.ok())
        return std::nullopt;
    return w;
}

std::optional<Usage::Claude> Usage::Claude::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Claude c;
    c.at = r.number(QLatin1StringView("at"));
    if (!r.ok() || !readOptional(r, QLatin1StringView("fiveHour"), c.fiveHour) ||
        !readOptional(r, QLatin1StringView("week"), c.week) ||
        !readOptional(r, QLatin1StringView("fable"), c.fable))
        return std::nullopt;
    return c;
}

std::optional<Usage::Grok> Usage::Grok::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Grok g;
    g.percent = r.integer(QLatin1StringView("percent"));
    g.period = r.string(QLatin1StringView("period"));
    g.resetsAt = r.optNumber(QLatin1StringView("resetsAt"));
    g.at = r.number(QLatin1StringView("at"));
    if (!r.ok())
        return std::nullopt;
    return g;
}

std::optional<Usage::Count> Usage::Count::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Count c;
    c.turns = r.integer(QLatin1StringView("turns"));
    c.tokens = r.integer(QLatin1StringView("tokens"));
    if (!r.ok())
        return std::nullopt;
    return c;
}

std::optional<Usage::Turns> Usage::Turns::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    const QJsonObject today = r.object(QLatin1StringView("today"));
    const QJsonObject week = r.object(QLatin1StringView("week"));
    if (!r.ok())
        return std::nullopt;
    auto todayCounts = readCounts(today);
    auto weekCounts = readCounts(week);
    if (!todayCounts || !weekCounts)
        return std::nullopt;
    return Turns{std::move(*todayCounts), std::move(*weekCounts)};
}

std::optional<Usage> Usage::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Usage u;
    if (!readOptional(r, QLatin1StringView("claude"), u.claude) ||
        !readOptional(r, QLatin1StringView("grok"), u.grok) ||
        !readOptional(r, QLatin1StringView("turns"), u.turns))
        return std::nullopt;
    return u;
}

std::optional<Usage> Usage::decode(const QByteArray& body)
{
    const std::optional<QJsonObject> object = Json::parseObject(body);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
