#include "phone/CalendarText.h"

#include "core/ShownTime.h"

#include <QLocale>

namespace {
const QString kUntitled = QStringLiteral("(untitled)");
const QString kEnDash = QStringLiteral("\u2013");
} // namespace

QString CalendarText::timeLabel(const QDateTime& time)
{
    const QTime clock = time.toLocalTime().time();
    const int hour = clock.hour() % 12 == 0 ? 12 : clock.hour() % 12;
    return QString::number(hour) + u':' + QStringLiteral("%1").arg(clock.minute(), 2, 10, QLatin1Char('0')) +
           (clock.hour() < 12 ? u'a' : u'p');
}

QString CalendarText::dayLabel(const QDateTime& dayStart, int offset)
{
    const QString date = QLocale().toString(dayStart.toLocalTime().date(), QStringLiteral("ddd, MMM d"));
    if (offset == 0)
        return QStringLiteral("Today \u2014 ") + date;
    if (offset == 1)
        return QStringLiteral("Tomorrow \u2014 ") + date;
    return date;
}

Mission::Event CalendarText::eventRow(const DeviceCalendar::Event& event)
{
    Mission::Event row;
    row.time =
        event.allDay ? QStringLiteral("all day") : timeLabel(event.start) + kEnDash + timeLabel(event.end);
    row.title = event.title.value_or(kUntitled);
    if (event.location) {
        const QString location = event.location->trimmed();
        row.location = location.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\r'), 0, 0);
    }
    row.calendar = event.calendarTitle;
    return row;
}

QString CalendarText::sourceName(const DeviceCalendar::Calendar& calendar)
{
    using Type = DeviceCalendar::SourceType;
    switch (calendar.sourceType) {
    case Type::local:
        return QStringLiteral("On this computer");
    case Type::exchange:
        return QStringLiteral("Exchange");
    case Type::calDAV:
        return calendar.sourceTitle == QLatin1String("iCloud") ? QStringLiteral("iCloud")
                                                               : calendar.sourceTitle;
    case Type::mobileMe:
        return QStringLiteral("iCloud");
    case Type::subscribed:
        return QStringLiteral("Subscribed");
    case Type::birthdays:
        return QStringLiteral("Other");
    case Type::other:
        break;
    }
    return calendar.sourceTitle;
}

QString CalendarText::describe(const DeviceCalendar::Event& event)
{
    const QString when =
        event.allDay ? QStringLiteral("all day") : timeLabel(event.start) + kEnDash + timeLabel(event.end);
    return event.title.value_or(kUntitled) + QStringLiteral(" (") + when + QStringLiteral(", ") +
           event.calendarTitle + u')';
}

QString CalendarText::synced(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + u' ' +
           ShownTime::time(local.time(), locale) + QStringLiteral(" \u00b7 this computer");
}
