#include "phone/DevicePhoneCalendar.h"

#include "phone/CalendarClash.h"
#include "phone/CalendarText.h"
#include "platform/AnswerLater.h"
#include "platform/DeviceCalendar.h"
#include "platform/OffThread.h"
#include "platform/Scheduler.h"

#include <QCollator>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <utility>

// The newest reading and the one under way. Main thread.
struct DevicePhoneCalendar::Reading
{
    std::optional<LocalCalendar> calendar;
    QDate day;
    QDateTime readAt;
    bool running = false;
    std::vector<std::function<void()>> after;
};

namespace {

bool granted()
{
    return DeviceCalendar::shared().authorization() == DeviceCalendar::Authorization::fullAccess;
}

} // namespace

DevicePhoneCalendar::DevicePhoneCalendar()
    : m_context(std::make_unique<QObject>()), m_reading(std::make_unique<Reading>())
{}

DevicePhoneCalendar::~DevicePhoneCalendar() = default;

bool DevicePhoneCalendar::hasFullAccess() const
{
    return granted();
}

void DevicePhoneCalendar::requestAccess(QObject* context, std::function<void(bool granted)> done)
{
    QPointer<QObject> guard(context);
    const bool before = granted();
    // Asking to read a folder that is not there would only puzzle: the answer waits for one.
    if (!before && !DeviceCalendar::shared().isSetUp()) {
        answerLater(context, [done = std::move(done)] { done(false); });
        return;
    }
    DeviceCalendar::shared().requestFullAccess(context,
                                               [this, before, guard, done = std::move(done)](bool allowed) {
                                                   if (!allowed || before) {
                                                       done(allowed);
                                                       return;
                                                   }
                                                   // Just allowed: the caller reads the week next, so it is
                                                   // there by then.
                                                   refresh([guard, done] {
                                                       if (guard)
                                                           done(true);
                                                   });
                                               });
}

std::optional<QString> DevicePhoneCalendar::notSetUp() const
{
    const DeviceCalendar& calendar = DeviceCalendar::shared();
    if (calendar.isSetUp())
        return std::nullopt;
    return QStringLiteral("No calendar is set up on this computer. Keep your calendars in %1, one folder "
                          "each as calendar sync tools do, or choose the vault\u2019s calendar in "
                          "Settings \u2192 Choose sources \u2192 Calendar.")
        .arg(calendar.place());
}

std::optional<PhoneCalendar::LocalCalendar> DevicePhoneCalendar::upcoming() const
{
    // No folder: seven empty days would hide the feed's own calendar.
    if (!granted() || !DeviceCalendar::shared().isSetUp())
        return std::nullopt;
    const QDateTime now = Scheduler::shared().now();
    const bool today = m_reading->calendar && m_reading->day == now.toLocalTime().date();
    if (!today || m_reading->readAt.secsTo(now) >= freshFor.count())
        refresh();
    if (!today)
        return std::nullopt;
    return m_reading->calendar;
}

void DevicePhoneCalendar::refresh(std::function<void()> after) const
{
    if (after)
        m_reading->after.push_back(std::move(after));
    if (m_reading->running)
        return;
    const DeviceCalendar::Kept kept = DeviceCalendar::shared().kept();
    if (kept.authorization != DeviceCalendar::Authorization::fullAccess) {
        for (const std::function<void()>& f : std::exchange(m_reading->after, {}))
            f();
        return;
    }
    m_reading->running = true;
    const QDateTime now = Scheduler::shared().now();
    OffThread::run(
        m_context.get(), [kept, now] { return read(DeviceCalendar::shared(), kept, now); },
        [this, now](const LocalCalendar& result) {
            Reading& r = *m_reading;
            r.running = false;
            r.calendar = result;
            r.day = now.toLocalTime().date();
            r.readAt = now;
            for (const std::function<void()>& f : std::exchange(r.after, {}))
                f();
        });
}

std::optional<PhoneCalendar::LocalCalendar> DevicePhoneCalendar::readNow(const DeviceCalendar::Kept& kept)
{
    if (kept.authorization != DeviceCalendar::Authorization::fullAccess)
        return std::nullopt;
    return read(DeviceCalendar::shared(), kept, Scheduler::shared().now());
}

PhoneCalendar::LocalCalendar DevicePhoneCalendar::read(const DeviceCalendar& calendar,
                                                       const DeviceCalendar::Kept& kept, const QDateTime& now)
{
    LocalCalendar out;
    const QDate today = now.toLocalTime().date();
    const QDateTime windowStart = today.startOfDay(Qt::LocalTime).toUTC();
    const QDateTime windowEnd = today.addDays(7).startOfDay(Qt::LocalTime).toUTC();

    QList<DeviceCalendar::Calendar> calendars = calendar.calendars(kept);
    QList<DeviceCalendar::Event> events;
    if (!calendars.isEmpty()) {
        QStringList ids;
        for (const DeviceCalendar::Calendar& c : calendars)
            ids.append(c.identifier);
        events = calendar.events(kept, windowStart, windowEnd, ids);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const DeviceCalendar::Event& a, const DeviceCalendar::Event& b) {
                         if (a.allDay != b.allDay)
                             return a.allDay;
                         return a.start < b.start;
                     });

    for (int offset = 0; offset < 7; ++offset) {
        const QDateTime dayStart = today.addDays(offset).startOfDay(Qt::LocalTime).toUTC();
        const QDateTime dayEnd = today.addDays(offset + 1).startOfDay(Qt::LocalTime).toUTC();
        if (!dayStart.isValid() || !dayEnd.isValid())
            continue;
        Mission::Day day;
        day.day = CalendarText::dayLabel(dayStart, offset);
        for (const DeviceCalendar::Event& event : events) {
            if (event.start < dayEnd && event.end > dayStart)
                day.events.append(CalendarText::eventRow(event));
        }
        out.upcoming.append(day);
    }
    if (!out.upcoming.isEmpty())
        out.today = out.upcoming.first().events;

    QHash<QString, qint64> counts;
    for (const DeviceCalendar::Event& event : events)
        ++counts[event.calendarIdentifier];
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(calendars.begin(), calendars.end(),
                     [&collator](const DeviceCalendar::Calendar& a, const DeviceCalendar::Calendar& b) {
                         return collator.compare(a.title, b.title) < 0;
                     });
    for (const DeviceCalendar::Calendar& c : calendars)
        out.calendars.append({c.title, CalendarText::sourceName(c), counts.value(c.identifier, 0)});
    out.synced = CalendarText::synced(now);
    return out;
}

void DevicePhoneCalendar::clash(const Mission::Chip& chip, QObject* context,
                                std::function<void(const std::optional<Clash>&)> done)
{
    QPointer<QObject> guard(context);
    requestAccess(context, [guard, chip, done = std::move(done)](bool granted) {
        if (!guard)
            return;
        if (!granted) {
            done(std::nullopt);
            return;
        }
        // The calendar files are read off the main thread, where the settings say now; the answer
        // comes back to it.
        OffThread::run(
            guard.data(),
            [chip, kept = DeviceCalendar::shared().kept()] {
                return CalendarClash::check(chip, DeviceCalendar::shared(), kept);
            },
            done);
    });
}
