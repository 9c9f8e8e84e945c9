#include "widget/UsageReply.h"

#include "core/Json.h"

#include <QStringList>

namespace {

std::optional<UsageReply::Window> windowFromJson(const QJsonObject& object)
{
    JsonReader r(object);
    UsageReply::Window window{r.integer(QLatin1StringView("percent"))};
    if (!r.ok())
        return std::nullopt;
    return window;
}

// An optional nested record: absent or null gives none, anything unreadable fails the reader.
template <typename T>
std::optional<T> optUsageRecord(JsonReader& r, QLatin1StringView key,
                                std::optional<T> (*decode)(const QJsonObject&))
{
    const std::optional<QJsonObject> object = r.optObject(key);
    if (!object)
        return std::nullopt;
    std::optional<T> value = decode(*object);
    if (!value)
        r.fail(QStringLiteral("key %1 is unreadable").arg(key));
    return value;
}

std::optional<UsageReply::Claude> claudeFromJson(const QJsonObject& object)
{
    JsonReader r(object);
    UsageReply::Claude claude;
    claude.fiveHour = optUsageRecord(r, QLatin1StringView("fiveHour"), &windowFromJson);
    claude.week = optUsageRecord(r, QLatin1StringView("week"), &windowFromJson);
    claude.fable = optUsageRecord(r, QLatin1StringView("fable"), &windowFromJson);
    if (!r.ok())
        return std::nullopt;
    return claude;
}

std::optional<UsageReply::Grok> grokFromJson(const QJsonObject& object)
{
    JsonReader r(object);
    UsageReply::Grok grok{r.integer(QLatin1StringView("percent"))};
    if (!r.ok())
        return std::nullopt;
    return grok;
}

QString percent(qint64 value)
{
    return QString::number(value) + QLatin1Char('%');
}

} // namespace

std::optional<UsageReply> UsageReply::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    UsageReply reply;
    reply.claude = optUsageRecord(r, QLatin1StringView("claude"), &claudeFromJson);
    reply.grok = optUsageRecord(r, QLatin1StringView("grok"), &grokFromJson);
    if (!r.ok())
        return std::nullopt;
    return reply;
}

std::optional<QString> UsageReply::line() const
{
    QStringList parts;
    if (claude) {
        QStringList windows;
        if (claude->fiveHour)
            windows.append(QStringLiteral("5h ") + percent(claude->fiveHour->percent));
        if (claude->week)
            windows.append(QStringLiteral("wk ") + percent(claude->week->percent));
        if (!windows.isEmpty())
            parts.append(QStringLiteral("Claude ") + windows.join(QStringLiteral(" · ")));
        if (claude->fable)
            parts.append(QStringLiteral("Fable ") + percent(claude->fable->percent));
    }
    if (grok)
        parts.append(QStringLiteral("Grok ") + percent(grok->percent));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral("   "));
}
