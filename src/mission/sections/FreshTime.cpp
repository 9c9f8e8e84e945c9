#include "mission/sections/FreshTime.h"

#include "core/ShownTime.h"

#include <QStringList>
#include <QTimeZone>

#include <cmath>

namespace {

// A hundred million days either side of 1970: the range of dates on the web, well inside what
// QDateTime and a 64-bit count of milliseconds hold.
constexpr double kLimit = 8.64e15;

} // namespace

namespace FreshTime {

std::optional<QString> text(double stamp, const QDateTime& now, const QLocale& locale)
{
    if (!std::isfinite(stamp) || std::abs(stamp) > kLimit)
        return std::nullopt;
    const QTimeZone zone =
        now.isValid() && now.timeZone().isValid() ? now.timeZone() : QTimeZone::systemTimeZone();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(stamp)), zone);
    if (!when.isValid())
        return std::nullopt;
    const QString time = ShownTime::time(when.time(), locale);
    if (now.isValid() && when.date() == now.toTimeZone(zone).date())
        return time;
    return locale.dayName(when.date().dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

QString line(const Mission::Freshness& freshness, bool live, const QDateTime& now, const QLocale& locale)
{
    QStringList parts;
    const auto add = [&](const char* name, const std::optional<double>& stamp) {
        if (!stamp)
            return;
        if (const std::optional<QString> t = text(*stamp, now, locale))
            parts.append(QLatin1StringView(name) + QLatin1Char(' ') + *t);
    };
    add("mail", freshness.email);
    add("texts", freshness.messages);
    add("calendar", freshness.calendar);
    parts.append(live ? QStringLiteral("live") : QStringLiteral("polling"));
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace FreshTime
