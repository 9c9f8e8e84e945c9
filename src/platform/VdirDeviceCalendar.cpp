#include "platform/VdirDeviceCalendar.h"

#include "platform/KeyValueStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <libical/ical.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

// How far an expansion may run before a rule counts as broken.
constexpr int kMaximumSteps = 200000;

VdirDeviceCalendar::ConsentPrompt& consentPrompt()
{
    static VdirDeviceCalendar::ConsentPrompt prompt;
    return prompt;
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
    {}

    void expand(icalcomponent* event, const QSet<qint64>& replaced)
    {
        const icaltimetype dtstart = icalcomponent_get_dtstart(event);
        if (icaltime_is_null_time(dtstart))
            return;
        const icaltimetype dtend = icalcomponent_get_dtend(event);
        m_event = event;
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
        for (icalproperty* rdate = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); rdate;
             rdate = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
            icaltimetype time = icaltime_is_null_time(value.time) ? value.period.start : value.time;
            time = withZone(m_root, rdate, time);
            if (!icaltime_is_null_time(time) && wanted(time))
                add(time);
        }
    }

private:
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
        for (int step = 0; step < kMaximumSteps; ++step) {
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
        event.title = text(m_event, ICAL_SUMMARY_PROPERTY);
        event.location = text(m_event, ICAL_LOCATION_PROPERTY);
        event.availability = availabilityOf(m_event);
        event.calendarIdentifier = m_calendar.identifier;
        event.calendarTitle = m_calendar.title;
        m_out.append(event);
    }

    icalcomponent* m_root;
    const Window& m_window;
    const DeviceCalendar::Calendar& m_calendar;
    QList<DeviceCalendar::Event>& m_out;
    icalcomponent* m_event = nullptr;
    bool m_allDay = false;
    qint64 m_days = 1;
    qint64 m_seconds = 0;
};

QString homeCalendars()
{
    return QDir::homePath() + QStringLiteral("/.calendars");
}

} // namespace

struct VdirDeviceCalendar::Parsed
{
    // When the file was last changed (nanoseconds) and its size: it is parsed again when either moves.
    qint64 modified = -1;
    qint64 size = -1;
    icalcomponent* root = nullptr;

    ~Parsed()
    {
        if (root)
            icalcomponent_free(root);
    }
};

VdirDeviceCalendar::VdirDeviceCalendar(QString folder) : m_folder(std::move(folder)) {}

VdirDeviceCalendar::~VdirDeviceCalendar()
{
    qDeleteAll(m_cache);
}

QString VdirDeviceCalendar::folderKey()
{
    return QStringLiteral("deviceCalendarFolder");
}

QString VdirDeviceCalendar::accessKey()
{
    return QStringLiteral("deviceCalendarAccess");
}

void VdirDeviceCalendar::setConsentPrompt(ConsentPrompt prompt)
{
    consentPrompt() = std::move(prompt);
}

QString VdirDeviceCalendar::root() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    const QString set = KeyValueStore::standard().string(folderKey()).value_or(QString()).trimmed();
    if (set.isEmpty())
        return homeCalendars();
    if (set == QLatin1String("~") || set.startsWith(QLatin1String("~/")))
        return QDir::homePath() + set.mid(1);
    return set;
}

DeviceCalendar::Authorization VdirDeviceCalendar::authorization() const
{
    const std::optional<QString> stored = KeyValueStore::standard().string(accessKey());
    if (!stored)
        return Authorization::notDetermined;
    // Only a consent given in this app reads as access; anything else stored is a refusal.
    return *stored == QLatin1String("granted") ? Authorization::fullAccess : Authorization::denied;
}

void VdirDeviceCalendar::requestFullAccess(QObject* context, AccessCallback done)
{
    QPointer<QObject> guard(context);
    const Authorization now = authorization();
    if (now != Authorization::notDetermined || !consentPrompt()) {
        const bool granted = now == Authorization::fullAccess;
        QMetaObject::invokeMethod(
            context,
            [guard, done = std::move(done), granted] {
                if (guard)
                    done(granted);
            },
            Qt::QueuedConnection);
        return;
    }
    consentPrompt()(context, [guard, done = std::move(done)](bool allowed) {
        KeyValueStore::standard().setValue(accessKey(),
                                           allowed ? QStringLiteral("granted") : QStringLiteral("denied"));
        if (guard)
            done(allowed);
    });
}

QList<DeviceCalendar::Calendar> VdirDeviceCalendar::calendars() const
{
    QList<Calendar> out;
    const QDir dir(root());
    for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        Calendar calendar;
        calendar.identifier = info.fileName();
        QFile name(info.filePath() + QStringLiteral("/displayname"));
        if (name.open(QIODevice::ReadOnly))
            calendar.title = QString::fromUtf8(name.read(4096)).trimmed();
        if (calendar.title.isEmpty())
            calendar.title = info.fileName();
        calendar.sourceType = SourceType::local;
        out.append(calendar);
    }
    return out;
}

const VdirDeviceCalendar::Parsed* VdirDeviceCalendar::parsed(const QString& path) const
{
    // A plain stat: a QDateTime in local time for every file would cost more than the check saves.
    struct stat info
    {
    };
    const bool found = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    const qint64 modified = found ? qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec : -1;
    const qint64 size = found ? qint64(info.st_size) : -1;
    Parsed*& entry = m_cache[path];
    if (entry && entry->modified == modified && entry->size == size)
        return entry;
    delete entry;
    entry = new Parsed;
    entry->modified = modified;
    entry->size = size;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    const QByteArray data = file.readAll();
    entry->root = icalparser_parse_string(data.constData());
    return entry;
}

QList<DeviceCalendar::Event> VdirDeviceCalendar::events(const QDateTime& start, const QDateTime& end,
                                                        const QStringList& calendarIdentifiers) const
{
    QList<Event> out;
    if (!start.isValid() || !end.isValid() || end <= start)
        return out;
    const Window window{start.toUTC(), end.toUTC()};
    const QString folder = root();
    std::lock_guard lock(m_lock);
    QSet<QString> seen;
    for (const Calendar& calendar : calendars()) {
        if (!calendarIdentifiers.isEmpty() && !calendarIdentifiers.contains(calendar.identifier))
            continue;
        const QDir dir(folder + u'/' + calendar.identifier);
        for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            const QString path = dir.filePath(name);
            seen.insert(path);
            const Parsed* file = parsed(path);
            if (!file->root)
                continue;
            // A vdir file holds one event: its series and the occurrences it replaces.
            icalcomponent* root = file->root;
            QSet<qint64> replaced;
            QList<icalcomponent*> series;
            for (icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
                 event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
                icalproperty* rid = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
                if (rid)
                    replaced.insert(toDateTime(withZone(root, rid, icalproperty_get_recurrenceid(rid)))
                                        .toSecsSinceEpoch());
                series.append(event);
            }
            Expander expander(root, window, calendar, out);
            for (icalcomponent* event : series) {
                const bool isReplacement =
                    icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
                expander.expand(event, isReplacement ? QSet<qint64>() : replaced);
            }
        }
    }
    // Forget files that are gone.
    for (auto it = calendarIdentifiers.isEmpty() ? m_cache.begin() : m_cache.end(); it != m_cache.end();) {
        if (seen.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_cache.erase(it);
        }
    }
    return out;
}
