#pragma once

#include "mission/Mission.h"
#include "platform/DeviceCalendar.h"

#include <QDateTime>
#include <QString>

// How the device calendar reads in Mission Control and in the clash alert: clock times such as
// "9:05a", day headings, event rows, account kinds and one-line descriptions. Local time zone and
// the user's locale.
class CalendarText
{
public:
    // "h:mma" with "a" and "p": 9:05a, 2:30p, 12:00p.
    static QString timeLabel(const QDateTime& time);
    // "EEE, MMM d", after "Today — " (offset 0) or "Tomorrow — " (offset 1).
    static QString dayLabel(const QDateTime& dayStart, int offset);
    static Mission::Event eventRow(const DeviceCalendar::Event& event);
    static QString sourceName(const DeviceCalendar::Calendar& calendar);
    // "Title (2:00p–3:00p, Work)" or "Title (all day, Work)".
    static QString describe(const DeviceCalendar::Event& event);
    // When a reading was made: abbreviated date and short time, then " · this computer".
    static QString synced(const QDateTime& now);
};
