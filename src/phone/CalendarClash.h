#pragma once

#include "mission/PhoneCalendar.h"
#include "platform/DeviceCalendar.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// The check of a proposed calendar add against this computer's calendars: an event that seems to
// be there already, or busy events that overlap it. Reads only; runs on any thread.
class CalendarClash
{
public:
    // Words that never make two titles alike.
    static const QSet<QString>& stopWords();

    // "yyyy-MM-dd HH:mm", "yyyy-MM-dd'T'HH:mm" (timed) or "yyyy-MM-dd" (all day, its local
    // midnight), in the local time zone; the flag says all day.
    static std::optional<std::pair<QDateTime, bool>> parseChipDate(const QString& text);
    // "H:mm": an hour 0–23 and a minute 0–59.
    static std::optional<std::pair<int, int>> parseClock(const QString& text);
    // The lower-cased words of four or more letters or digits that are not stop words.
    static QSet<QString> titleWords(const QString& text);

    // The clash of the chip's event ("title|start|end") with the calendars where kept says (as the
    // main thread read it), or nothing (no clash, or a text that cannot be read). The caller has
    // made sure the app may read the calendars.
    static std::optional<PhoneCalendar::Clash>
    check(const Mission::Chip& chip, const DeviceCalendar& calendar, const DeviceCalendar::Kept& kept);
};
