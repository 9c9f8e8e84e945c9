// The device calendar's week as Mission Control reads it, from a vdir folder of 5,000 events
// (1,000 of them recurring), beside the floor: libical alone parsing the same files and expanding
// the same window.
#include "phone/DevicePhoneCalendar.h"
#include "platform/VdirDeviceCalendar.h"

#include "Alternation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <libical/ical.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// The index decides the kind: events 0 to 999 recur and the other 4,000 happen once. With five
// calendars, each folder gets 1,000 files, 200 of them recurring.
constexpr int kEvents = 5000;
constexpr int kRecurring = 1000;
constexpr int kCalendars = 5;

// Goes into every file, since the DTSTART lines name their zone by TZID and each .ics has to
// define the zones it uses.
const QString kZone = QStringLiteral(
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY="
    "-1SU\r\n"
    "END:STANDARD\r\nEND:VTIMEZONE\r\n");

// Fixed rather than read from the clock, so the files and the week asked for stay the same on
// whatever day this runs.
const QDateTime kNow = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC);

QString makeVdir(const QString& root)
{
    for (int i = 0; i < kEvents; ++i) {
        // mkpath also succeeds when the folder exists, so repeating it for each event is harmless.
        const QString folder = root + QStringLiteral("/cal%1").arg(i % kCalendars);
        QDir().mkpath(folder);
        const bool recurring = i < kRecurring;
        // Recurring events begin between 2025-01-01 and 2025-10-27, long before the week; single
        // ones are spread from 30 days before kNow to 29 days after it.
        const QDate day = recurring ? QDate(2025, 1, 1).addDays(i % 300) : kNow.date().addDays(i % 60 - 30);
        const QString start =
            day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("T%1%200")
                                                           .arg(8 + i % 10, 2, 10, QLatin1Char('0'))
                                                           .arg((i * 7) % 60, 2, 10, QLatin1Char('0'));
        // The first arg fills both %1 markers, so UID and SUMMARY carry the same number.
        QString event =
            QStringLiteral("BEGIN:VEVENT\r\nUID:e%1\r\nSUMMARY:Event number %1\r\nLOCATION:Room %2\r\n"
                           "DTSTART;TZID=Europe/Berlin:%3\r\nDURATION:PT45M\r\n")
                .arg(i)
                .arg(i % 40)
                .arg(start);
        // Odd events repeat weekly, even ones every third day. Neither rule has COUNT or UNTIL, so
        // only the window asked for bounds an expansion.
        if (recurring)
            event += i % 2 ? QStringLiteral("RRULE:FREQ=WEEKLY\r\n")
                           : QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=3\r\n");
        event += QStringLiteral("END:VEVENT\r\n");
        QFile file(folder + QStringLiteral("/e%1.ics").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write((QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n") + kZone +
                    event + QStringLiteral("END:VCALENDAR\r\n"))
                       .toUtf8());
    }
    return root;
}

// data must point to an int: floorRead passes its occurrences counter.
void countSpan(icalcomponent*, icaltime_span*, void* data)
{
    ++*static_cast<int*>(data);
}

// libical alone: read, parse, expand every event over the week, free.
int floorRead(const QString& root, const QDateTime& from, const QDateTime& to)
{
    int occurrences = 0;
    const icaltimetype start =
        icaltime_from_timet_with_zone(from.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
    const icaltimetype end =
        icaltime_from_timet_with_zone(to.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
    // The files sit one level down, in cal0 to cal4, so the walk has to enter subfolders.
    QDirIterator it(root, {QStringLiteral("*.ics")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        icalcomponent* calendar = icalparser_parse_string(data.constData());
        if (!calendar)
            continue;
        for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
            icalcomponent_foreach_recurrence(event, start, end, countSpan, &occurrences);
        // The events belong to the parsed calendar, so this one call frees them too, and it must
        // follow the loop.
        icalcomponent_free(calendar);
    }
    return occurrences;
}

// Each iteration reads the week from a cold store (nothing cached) and the floor reads the same files.
void BM_UpcomingBesideLibicalAlone(benchmark::State& state)
{
    // Must outlive both sides: its destructor deletes the files. Writing them happens before
    // alternate is called.
    QTemporaryDir dir;
    const QString root = makeVdir(dir.path());
    // Local midnight as UTC: on a machine at UTC+1 the window runs from 2026-12-14 23:00 to
    // 2026-12-21 23:00 UTC. DevicePhoneCalendar::read is given only kNow, so a change to the week
    // it reads has to be repeated here.
    const QDateTime from = kNow.toLocalTime().date().startOfDay().toUTC();
    const QDateTime to = from.addDays(7);
    bench::alternate(
        state, "calendar: week of 5,000 events (1,000 recurring)", 1.5,
        [&] { benchmark::DoNotOptimize(floorRead(root, from, to)); },
        [&] {
            VdirDeviceCalendar store(root);
            const PhoneCalendar::LocalCalendar week = DevicePhoneCalendar::read(store, store.kept(), kNow);
            benchmark::DoNotOptimize(week);
        });
}

} // namespace

// With manual time the reported figure is what is set on the state, not the wall time of the whole
// loop, which would include both sides.
BENCHMARK(BM_UpcomingBesideLibicalAlone)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::run(argc, argv);
}
