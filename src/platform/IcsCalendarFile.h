#pragma once

#include "platform/DeviceCalendar.h"

#include <QByteArray>

// One parsed iCalendar file of a device calendar, as the calendar module reads it: the
// occurrences of its events in a time range, recurrences expanded in each event's own time zone,
// less exceptions and the occurrences the file replaces. Made by the module's entry point; used
// by one thread at a time.
class IcsCalendarFile
{
public:
    // What a file may spend of a read that spans many files: occurrences kept and recurrence steps
    // taken. The file takes from both what it uses. While stop (if given) answers true the file
    // gives up at once: what it found so far is no answer anyone takes.
    struct Allowance
    {
        qint64 occurrences = 0;
        qint64 steps = 0;
        bool (*stop)() = nullptr;
    };

    virtual ~IcsCalendarFile() = default;

    // Appends the occurrences that overlap [start, end) (both UTC, start before end), marked with
    // the calendar's identifier and title, within the file's own limits and the allowance.
    virtual void occurrences(const QDateTime& start, const QDateTime& end,
                             const DeviceCalendar::Calendar& calendar, QList<DeviceCalendar::Event>& out,
                             Allowance& allowance) const = 0;
};

// The calendar module's one entry point: the file's text parsed, owned by the caller; nullptr when
// it is not iCalendar. Any thread.
extern "C" using ParseIcsCalendarFile = IcsCalendarFile * (*)(const QByteArray& text);
inline constexpr char kParseIcsCalendarFile[] = "dunmere_parse_ics_calendar_file";
