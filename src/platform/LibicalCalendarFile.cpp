// The calendar module's entry point: an iCalendar file parsed and expanded with libical, which the
// app maps only when the device calendar is first read.
#include "platform/IcsCalendarFile.h"

#include <QSet>
#include <QVarLengthArray>

#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <type_traits>

namespace {

// How far an expansion may run before a rule counts as broken, and how far all the rules of one
// file may run together: a rule that repeats every second steps through every second before the
// range too.
constexpr int kMaximumSteps = 200000;
constexpr int kMaximumFileSteps = 200000;
// Occurrences kept per hour of the range asked for: of one event, and of one file. A few an hour
// is all a day or a week can show; a rule that repeats every second (or a file of thousands of
// events) would otherwise cost minutes and gigabytes. Ordinary calendars stay far below both.
constexpr qint64 kEventOccurrencesPerHour = 4;
constexpr qint64 kFileOccurrencesPerHour = 40;
// A call of libical slower than this looked far for its next match.
constexpr std::chrono::milliseconds kSlowCall{1};
// How often a long expansion asks whether it should stop.
constexpr int kStopCheckEvery = 1024;

// The values of one BY-part of a rule.
template <std::size_t N> QVarLengthArray<int, 16> byValues(const short (&values)[N])
{
    QVarLengthArray<int, 16> out;
    for (std::size_t i = 0; i < N && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.append(values[i]);
    return out;
}

bool isFine(icalrecurrencetype_frequency frequency)
{
    return frequency == ICAL_SECONDLY_RECURRENCE || frequency == ICAL_MINUTELY_RECURRENCE ||
           frequency == ICAL_HOURLY_RECURRENCE;
}

// A position within count (1 the first, -1 the last) is index.
bool isPosition(const QVarLengthArray<int, 16>& positions, int index, int count)
{
    return std::any_of(positions.cbegin(), positions.cend(),
                       [index, count](int p) { return p == index + 1 || (p < 0 && count + p == index); });
}

// Some month the rule names can hold some day of the month it names (February with its leap day).
// libical looks for a match of a rule that names none until the last year it knows, day by day.
bool monthDaysPossible(const icalrecurrencetype& rule)
{
    const QVarLengthArray<int, 16> days = byValues(rule.by_month_day);
    if (days.isEmpty())
        return true;
    QVarLengthArray<int, 16> months = byValues(rule.by_month);
    if (months.isEmpty())
        months = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return std::any_of(months.cbegin(), months.cend(), [&days](int month) {
        if (month < 1 || month > 12)
            return false;
        const int length = QDate(2024, month, 1).daysInMonth();
        return std::any_of(days.cbegin(), days.cend(), [length](int day) { return std::abs(day) <= length; });
    });
}

// The day passes the limits of a rule finer than a day: month, day of the year, of the month, of
// the week.
bool fineDayMatches(const icalrecurrencetype& rule, const QDate& date)
{
    const QVarLengthArray<int, 16> months = byValues(rule.by_month);
    if (!months.isEmpty() && !months.contains(date.month()))
        return false;
    const QVarLengthArray<int, 16> monthDays = byValues(rule.by_month_day);
    if (!monthDays.isEmpty() && !isPosition(monthDays, date.day() - 1, date.daysInMonth()))
        return false;
    const QVarLengthArray<int, 16> yearDays = byValues(rule.by_year_day);
    if (!yearDays.isEmpty() && !isPosition(yearDays, date.dayOfYear() - 1, date.daysInYear()))
        return false;
    const QVarLengthArray<int, 16> weekDays = byValues(rule.by_day);
    if (!weekDays.isEmpty()) {
        // libical counts Sunday 1 to Saturday 7; a position within the month or year means
        // nothing to a rule finer than a day.
        const int weekday = date.dayOfWeek() % 7 + 1;
        if (std::none_of(weekDays.cbegin(), weekDays.cend(), [weekday](int day) {
                return int(icalrecurrencetype_day_day_of_week(short(day))) == weekday;
            }))
            return false;
    }
    return true;
}

qint64 floorDivide(qint64 a, qint64 b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// A time of a property with its time zone: libical resolves DTSTART and DTEND itself; the zone of
// other properties is looked up in the file's own time zones, then in the system's.
icaltimetype withZone(icalcomponent* root, icalproperty* property, icaltimetype time)
{
    if (time.is_date || time.zone || icaltime_is_utc(time) || !property)
        return time;
    icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    if (!tzid)
        return time;
    const char* name = icalparameter_get_tzid(tzid);
    icaltimezone* zone = root ? icalcomponent_get_timezone(root, name) : nullptr;
    if (!zone)
        zone = icaltimezone_get_builtin_timezone(name);
    if (zone)
        time = icaltime_set_timezone(&time, zone);
    return time;
}

// A local date's midnight in the device's time zone, in UTC.
QDateTime localMidnight(const QDate& date)
{
    return date.startOfDay(Qt::LocalTime).toUTC();
}

QDateTime toDateTime(const icaltimetype& time)
{
    if (icaltime_is_null_time(time))
        return {};
    if (time.is_date)
        return localMidnight(QDate(time.year, time.month, time.day));
    if (icaltime_is_utc(time))
        return QDateTime::fromSecsSinceEpoch(icaltime_as_timet(time), Qt::UTC);
    if (time.zone)
        return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(time, time.zone), Qt::UTC);
    // Floating: the same wall-clock time wherever the device is.
    return QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second),
                     Qt::LocalTime)
        .toUTC();
}

std::optional<QString> text(icalcomponent* event, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    if (!property)
        return std::nullopt;
    // The text unescaped ("\n" is a line break).
    icalvalue* value = icalproperty_get_value(property);
    const char* content = value ? icalvalue_get_text(value) : nullptr;
    return QString::fromUtf8(content ? content : "");
}

DeviceCalendar::Availability availabilityOf(icalcomponent* event)
{
    if (icalproperty* transp = icalcomponent_get_first_property(event, ICAL_TRANSP_PROPERTY);
        transp && icalproperty_get_transp(transp) == ICAL_TRANSP_TRANSPARENT)
        return DeviceCalendar::Availability::free;
    if (icalcomponent_get_status(event) == ICAL_STATUS_TENTATIVE)
        return DeviceCalendar::Availability::tentative;
    return DeviceCalendar::Availability::busy;
}

struct Window
{
    QDateTime start;
    QDateTime end;

    bool overlaps(const QDateTime& from, const QDateTime& to) const
    {
        if (from == to)
            return from >= start && from < end;
        return from < end && to > start;
    }
};

// Expands one event (its recurrences, less exceptions and replaced occurrences) into the window.
class Expander
{
public:
    Expander(icalcomponent* root, const Window& window, const DeviceCalendar::Calendar& calendar,
             QList<DeviceCalendar::Event>& out)
        : m_root(root), m_window(window), m_calendar(calendar), m_out(out)
    {
        const qint64 hours = std::max<qint64>(1, (window.start.secsTo(window.end) + 3599) / 3600);
        m_eventLimit = hours * kEventOccurrencesPerHour;
        m_fileLeft = hours * kFileOccurrencesPerHour;
    }

    // Takes no more than the allowance has left; spend() takes from it what the file used.
    void limitTo(const IcsCalendarFile::Allowance& allowance)
    {
        m_fileLeft = std::min(m_fileLeft, allowance.occurrences);
        m_fileStepsLeft = std::min(m_fileStepsLeft, allowance.steps);
        m_givenOccurrences = m_fileLeft;
        m_givenSteps = m_fileStepsLeft;
        m_stop = allowance.stop;
    }
    void spend(IcsCalendarFile::Allowance& allowance) const
    {
        allowance.occurrences -= m_givenOccurrences - std::max<qint64>(0, m_fileLeft);
        // All that a slow call cost, beyond the file's share too: the whole read soon stops
        // stepping through rules.
        allowance.steps -= m_givenSteps - m_fileStepsLeft;
    }

    // The file has given all the occurrences it may, or the read was stopped. A file whose rules
    // have run as far as they may still gives its single events.
    bool fileFull() const { return m_fileLeft <= 0 || m_stopped; }

    void expand(icalcomponent* event, const QSet<qint64>& replaced)
    {
        if (m_stop && m_stop())
            m_stopped = true;
        if (fileFull())
            return;
        const icaltimetype dtstart = icalcomponent_get_dtstart(event);
        if (icaltime_is_null_time(dtstart))
            return;
        const icaltimetype dtend = icalcomponent_get_dtend(event);
        m_event = event;
        m_eventAdded = 0;
        // Read once: every occurrence shares them.
        m_title = text(event, ICAL_SUMMARY_PROPERTY);
        m_location = text(event, ICAL_LOCATION_PROPERTY);
        m_availability = availabilityOf(event);
        m_allDay = dtstart.is_date;
        m_days = 1;
        m_seconds = 0;
        if (m_allDay) {
            if (!icaltime_is_null_time(dtend))
                m_days = std::max<qint64>(1, QDate(dtstart.year, dtstart.month, dtstart.day)
                                                 .daysTo(QDate(dtend.year, dtend.month, dtend.day)));
        } else if (!icaltime_is_null_time(dtend)) {
            m_seconds = std::max<qint64>(0, toDateTime(dtstart).secsTo(toDateTime(dtend)));
        }

        icalproperty* rrule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
        const bool recurs = rrule || icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
        if (!recurs) {
            add(dtstart);
            return;
        }
        QSet<qint64> skip = replaced;
        QSet<QDate> skipDays;
        for (icalproperty* ex = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); ex;
             ex = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            const icaltimetype time = withZone(m_root, ex, icalproperty_get_exdate(ex));
            if (time.is_date)
                skipDays.insert(QDate(time.year, time.month, time.day));
            else
                skip.insert(toDateTime(time).toSecsSinceEpoch());
        }
        auto wanted = [&](const icaltimetype& time) {
            if (skipDays.contains(QDate(time.year, time.month, time.day)))
                return false;
            return !skip.contains(toDateTime(time).toSecsSinceEpoch());
        };

        if (rrule)
            expandRule(icalproperty_get_rrule(rrule), dtstart, wanted);
        else if (wanted(dtstart))
            add(dtstart);
        for (icalproperty* rdate = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
             rdate && !eventFull(); rdate = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
            icaltimetype time = icaltime_is_null_time(value.time) ? value.period.start : value.time;
            time = withZone(m_root, rdate, time);
            if (!icaltime_is_null_time(time) && wanted(time))
                add(time);
        }
    }

private:
    bool eventFull() const { return m_eventAdded >= m_eventLimit || fileFull(); }

    // One step of a rule's expansion taken; false when the file may take no more.
    bool step()
    {
        --m_fileStepsLeft;
        if (m_stop && m_fileStepsLeft % kStopCheckEvery == 0 && m_stop())
            m_stopped = true;
        return m_fileStepsLeft >= 0 && !fileFull();
    }

    // A call of libical that looked far for its next match (a rule by the day or month whose parts
    // never meet, in a way no check before it finds) costs a step per microsecond it took, so
    // that such rules soon use up what the file and the folder may spend. An ordinary call takes
    // a few microseconds and costs its one step.
    void chargeIfSlow(std::chrono::steady_clock::duration took)
    {
        if (took < kSlowCall)
            return;
        m_fileStepsLeft -= std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    }

    template <typename Wanted>
    void expandRule(const icalrecurrencetype& rule, const icaltimetype& dtstart, const Wanted& wanted)
    {
        // libical looks for a rule's next match one unit of its frequency at a time, as far as the
        // last year it knows, within a single call: through every second of years for a rule by
        // the second that matches rarely or never. Rules finer than a day are expanded here,
        // skipping the days they cannot match; the others only when they can match at all.
        if (m_fileStepsLeft <= 0)
            return;
        if (isFine(rule.freq)) {
            expandFine(rule, dtstart, wanted);
            return;
        }
        if (!monthDaysPossible(rule))
            return;
        icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
        if (!it)
            return;
        // Long-running rules start near the window rather than at their first occurrence; the
        // margin covers the event's length and any time-zone offset.
        const qint64 margin = m_seconds + qint64(m_days + 2) * 86400;
        const QDateTime from = m_window.start.addSecs(-margin);
        if (rule.count == 0 && from > toDateTime(dtstart)) {
            const icaltimetype near = icaltime_from_timet_with_zone(from.toSecsSinceEpoch(), dtstart.is_date,
                                                                    const_cast<icaltimezone*>(dtstart.zone));
            if (!icalrecur_iterator_set_start(it, near)) {
                icalrecur_iterator_free(it);
                it = icalrecur_iterator_new(rule, dtstart);
                if (!it)
                    return;
            }
        }
        for (int steps = 0; steps < kMaximumSteps && !eventFull() && step(); ++steps) {
            const auto before = std::chrono::steady_clock::now();
            icaltimetype occurrence = icalrecur_iterator_next(it);
            chargeIfSlow(std::chrono::steady_clock::now() - before);
            if (icaltime_is_null_time(occurrence))
                break;
            if (!occurrence.is_date && dtstart.zone)
                occurrence = icaltime_set_timezone(&occurrence, const_cast<icaltimezone*>(dtstart.zone));
            if (toDateTime(occurrence) >= m_window.end)
                break;
            if (wanted(occurrence))
                add(occurrence);
        }
        icalrecur_iterator_free(it);
    }

    // A wall-clock time (seconds as if UTC) in the zone, or floating, or UTC, of dtstart.
    static icaltimetype atWallClock(qint64 wall, const icaltimetype& dtstart)
    {
        const QDateTime fields = QDateTime::fromSecsSinceEpoch(wall, Qt::UTC);
        icaltimetype time = icaltime_null_time();
        time.year = fields.date().year();
        time.month = fields.date().month();
        time.day = fields.date().day();
        time.hour = fields.time().hour();
        time.minute = fields.time().minute();
        time.second = fields.time().second();
        if (icaltime_is_utc(dtstart))
            return icaltime_set_timezone(&time, icaltimezone_get_utc_timezone());
        if (dtstart.zone)
            return icaltime_set_timezone(&time, const_cast<icaltimezone*>(dtstart.zone));
        return time;
    }

    // A rule by the second, minute or hour: the grid of its frequency from dtstart, each period
    // limited and expanded by its BY-parts as a recurrence is, on the wall clock of dtstart. Days
    // the rule's day limits exclude cost one step each; a rule without a count starts near the
    // window.
    template <typename Wanted>
    void expandFine(const icalrecurrencetype& rule, const icaltimetype& dtstart, const Wanted& wanted)
    {
        const qint64 unit = rule.freq == ICAL_SECONDLY_RECURRENCE   ? 1
                            : rule.freq == ICAL_MINUTELY_RECURRENCE ? 60
                                                                    : 3600;
        const qint64 period = unit * std::max<qint64>(1, rule.interval);
        icaltimetype fields = dtstart;
        fields.zone = nullptr;
        fields.is_date = 0;
        if (dtstart.is_date)
            fields.hour = fields.minute = fields.second = 0;
        const qint64 first =
            QDateTime(QDate(fields.year, fields.month, fields.day),
                      QTime(fields.hour, fields.minute, std::min(fields.second, 59)), Qt::UTC)
                .toSecsSinceEpoch();
        // On any wall clock the window lies within a day of its UTC times; the margin covers the
        // event's length.
        const qint64 margin = m_seconds + qint64(m_days + 2) * 86400;
        const qint64 from = m_window.start.toSecsSinceEpoch() - margin - 86400;
        const qint64 to = m_window.end.toSecsSinceEpoch() + 86400;
        const bool counted = rule.count > 0;
        const bool hasUntil = !icaltime_is_null_time(rule.until);
        const QDateTime until = hasUntil && !rule.until.is_date ? toDateTime(rule.until) : QDateTime();
        const QDate untilDay = hasUntil && rule.until.is_date
                                   ? QDate(rule.until.year, rule.until.month, rule.until.day)
                                   : QDate();

        const QVarLengthArray<int, 16> hours = byValues(rule.by_hour);
        const QVarLengthArray<int, 16> minutes = byValues(rule.by_minute);
        const QVarLengthArray<int, 16> seconds = byValues(rule.by_second);
        const QVarLengthArray<int, 16> positions = byValues(rule.by_set_pos);
        const QVarLengthArray<int, 16> ownMinutes =
            minutes.isEmpty() ? QVarLengthArray<int, 16>{fields.minute} : minutes;
        const QVarLengthArray<int, 16> ownSeconds =
            seconds.isEmpty() ? QVarLengthArray<int, 16>{fields.second} : seconds;
        // The first period at or after a wall-clock time.
        const auto periodAt = [first, period](qint64 wall) {
            return wall <= first ? 0 : floorDivide(wall - first + period - 1, period);
        };

        qint64 index = !counted && from > first ? floorDivide(from - first, period) : 0;
        qint64 found = 0;
        while (!eventFull() && step()) {
            const qint64 at = first + index * period;
            if (at > to)
                return;
            const qint64 dayStart = floorDivide(at, 86400) * 86400;
            const qint64 ofDay = at - dayStart;
            if (!fineDayMatches(rule, QDateTime::fromSecsSinceEpoch(dayStart, Qt::UTC).date())) {
                index = std::max(index + 1, periodAt(dayStart + 86400));
                continue;
            }
            if (!hours.isEmpty() && !hours.contains(int(ofDay / 3600))) {
                index = std::max(index + 1, periodAt(at - ofDay % 3600 + 3600));
                continue;
            }
            if (unit < 3600 && !minutes.isEmpty() && !minutes.contains(int(ofDay / 60 % 60))) {
                index = std::max(index + 1, periodAt(at - ofDay % 60 + 60));
                continue;
            }
            if (unit == 1 && !seconds.isEmpty() && !seconds.contains(int(ofDay % 60))) {
                ++index;
                continue;
            }
            // The times of this period, in order.
            QVarLengthArray<qint64, 64> set;
            if (unit == 1) {
                set.append(at);
            } else if (unit == 60) {
                for (int second : ownSeconds)
                    set.append(at - ofDay % 60 + std::clamp(second, 0, 59));
            } else {
                for (int minute : ownMinutes) {
                    for (int second : ownSeconds)
                        set.append(at - ofDay % 3600 + std::clamp(minute, 0, 59) * 60 +
                                   std::clamp(second, 0, 59));
                }
            }
            std::sort(set.begin(), set.end());
            set.erase(std::unique(set.begin(), set.end()), set.end());
            for (qsizetype i = 0; i < set.size(); ++i) {
                if (!positions.isEmpty() && !isPosition(positions, int(i), int(set.size())))
                    continue;
                if (set[i] < first)
                    continue;
                if (counted && found >= rule.count)
                    return;
                ++found;
                const icaltimetype occurrence = atWallClock(set[i], dtstart);
                if (until.isValid() && toDateTime(occurrence) > until)
                    return;
                if (untilDay.isValid() && QDate(occurrence.year, occurrence.month, occurrence.day) > untilDay)
                    return;
                if (set[i] > to)
                    return;
                if (wanted(occurrence))
                    add(occurrence);
                if (eventFull())
                    return;
            }
            ++index;
        }
    }

    void add(const icaltimetype& time)
    {
        DeviceCalendar::Event event;
        event.allDay = m_allDay;
        if (m_allDay) {
            const QDate first(time.year, time.month, time.day);
            event.start = localMidnight(first);
            event.end = localMidnight(first.addDays(m_days));
        } else {
            event.start = toDateTime(time);
            event.end = event.start.addSecs(m_seconds);
        }
        if (!event.start.isValid() || !m_window.overlaps(event.start, event.end))
            return;
        event.title = m_title;
        event.location = m_location;
        event.availability = m_availability;
        event.calendarIdentifier = m_calendar.identifier;
        event.calendarTitle = m_calendar.title;
        m_out.append(event);
        ++m_eventAdded;
        --m_fileLeft;
    }

    icalcomponent* m_root;
    const Window& m_window;
    const DeviceCalendar::Calendar& m_calendar;
    QList<DeviceCalendar::Event>& m_out;
    icalcomponent* m_event = nullptr;
    std::optional<QString> m_title;
    std::optional<QString> m_location;
    DeviceCalendar::Availability m_availability = DeviceCalendar::Availability::busy;
    qint64 m_eventLimit = 0;
    qint64 m_eventAdded = 0;
    qint64 m_fileLeft = 0;
    qint64 m_fileStepsLeft = kMaximumFileSteps;
    qint64 m_givenOccurrences = 0;
    qint64 m_givenSteps = 0;
    bool (*m_stop)() = nullptr;
    bool m_stopped = false;
    bool m_allDay = false;
    qint64 m_days = 1;
    qint64 m_seconds = 0;
};

// A vdir file holds one event: its series and the occurrences it replaces.
class LibicalCalendarFile final : public IcsCalendarFile
{
public:
    explicit LibicalCalendarFile(icalcomponent* root) : m_root(root) {}
    ~LibicalCalendarFile() override { icalcomponent_free(m_root); }

    LibicalCalendarFile(const LibicalCalendarFile&) = delete;
    LibicalCalendarFile& operator=(const LibicalCalendarFile&) = delete;

    void occurrences(const QDateTime& start, const QDateTime& end, const DeviceCalendar::Calendar& calendar,
                     QList<DeviceCalendar::Event>& out, Allowance& allowance) const override
    {
        const Window window{start, end};
        QSet<qint64> replaced;
        QList<icalcomponent*> series;
        for (icalcomponent* event = icalcomponent_get_first_component(m_root, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(m_root, ICAL_VEVENT_COMPONENT)) {
            icalproperty* rid = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
            if (rid)
                replaced.insert(
                    toDateTime(withZone(m_root, rid, icalproperty_get_recurrenceid(rid))).toSecsSinceEpoch());
            series.append(event);
        }
        Expander expander(m_root, window, calendar, out);
        expander.limitTo(allowance);
        for (icalcomponent* event : series) {
            if (expander.fileFull())
                break;
            const bool isReplacement = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
            expander.expand(event, isReplacement ? QSet<qint64>() : replaced);
        }
        expander.spend(allowance);
    }

private:
    icalcomponent* m_root;
};

} // namespace

extern "C" Q_DECL_EXPORT IcsCalendarFile* dunmere_parse_ics_calendar_file(const QByteArray& text)
{
    icalcomponent* root = icalparser_parse_string(text.constData());
    return root ? new LibicalCalendarFile(root) : nullptr;
}

// The type checks what the app resolves.
static_assert(std::is_same_v<decltype(&dunmere_parse_ics_calendar_file), ParseIcsCalendarFile>);
