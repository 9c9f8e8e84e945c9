// The calendar module's entry point: an iCalendar file parsed and expanded with libical, which the
// app maps only when the device calendar is first read.
#include "platform/IcsCalendarFile.h"

#include <QSet>

#include <libical/ical.h>

#include <algorithm>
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

    // The file has given all the occurrences it may, or its rules have run as far as they may.
    bool fileFull() const { return m_fileLeft <= 0 || m_fileStepsLeft <= 0; }

    void expand(icalcomponent* event, const QSet<qint64>& replaced)
    {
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

    template <typename Wanted>
    void expandRule(const icalrecurrencetype& rule, const icaltimetype& dtstart, const Wanted& wanted)
    {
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
        for (int step = 0; step < kMaximumSteps && !eventFull(); ++step, --m_fileStepsLeft) {
            icaltimetype occurrence = icalrecur_iterator_next(it);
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
                     QList<DeviceCalendar::Event>& out) const override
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
        for (icalcomponent* event : series) {
            if (expander.fileFull())
                break;
            const bool isReplacement = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
            expander.expand(event, isReplacement ? QSet<qint64>() : replaced);
        }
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
