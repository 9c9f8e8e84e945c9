#include "core/ShownTime.h"

#include <QRegularExpression>

namespace ShownTime {

QString timeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The seconds go with the separator before them.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    format.remove(seconds);
    return format.trimmed();
}

QString time(const QTime& time, const QLocale& locale)
{
    return locale.toString(time, timeFormat(locale));
}

QString dayAndTime(const QDateTime& moment, const QLocale& locale)
{
    const QDateTime local = moment.toLocalTime();
    return locale.dayName(local.date().dayOfWeek(), QLocale::ShortFormat) + u' ' + time(local.time(), locale);
}

QString dateAndTime(const QDateTime& moment, const QLocale& locale)
{
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' + time(local.time(), locale);
}

} // namespace ShownTime
