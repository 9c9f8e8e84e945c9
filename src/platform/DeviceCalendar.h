#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The calendars of this computer, read only, as the system expects a device calendar store:
// whether the app may read them, asking once, the calendars, and the occurrences of their events
// in a time range (recurrences expanded). What the settings keep (the access, the folder) is read on
// the main thread; the reads take it as a value (Kept) and may run on any thread.
class DeviceCalendar
{
public:
    enum class Authorization
    {
        notDetermined,
        fullAccess,
        denied,
        restricted,
        writeOnly,
    };
    // The kind of account a calendar belongs to.
    enum class SourceType
    {
        local,
        exchange,
        calDAV,
        mobileMe,
        subscribed,
        birthdays,
        other,
    };
    enum class Availability
    {
        busy,
        free,
        tentative,
        unavailable,
        notSupported,
    };

    struct Calendar
    {
        QString identifier;
        QString title;
        SourceType sourceType = SourceType::local;
        QString sourceTitle;
        // A calendar of birthdays, made from contacts.
        bool birthdays = false;

        bool operator==(const Calendar&) const = default;
    };

    // One occurrence of an event. Times are UTC; an all-day occurrence runs from the local
    // midnight that starts its first day to the one that ends its last.
    struct Event
    {
        std::optional<QString> title;
        std::optional<QString> location;
        QDateTime start;
        QDateTime end;
        bool allDay = false;
        Availability availability = Availability::busy;
        QString calendarIdentifier;
        QString calendarTitle;

        bool operator==(const Event&) const = default;
    };

    // What the settings keep for the reads, as the main thread read them (kept()) before the read
    // went off it: the read never reaches the settings itself, and looks where the calendars were
    // kept when it was asked, even if the choice changes meanwhile.
    struct Kept
    {
        Authorization authorization = Authorization::notDetermined;
        // The folder of the calendars; empty for a store that keeps them elsewhere (in memory).
        QString folder;
    };

    using AccessCallback = std::function<void(bool granted)>;

    virtual ~DeviceCalendar();

    // Main thread, as everything here but the reads.
    virtual Authorization authorization() const = 0;
    virtual Kept kept() const { return {authorization(), {}}; }
    // Asks the user when they have not decided yet, and reports whether the app may read the
    // calendars, once, on the main thread, while context lives.
    virtual void requestFullAccess(QObject* context, AccessCallback done) = 0;
    // Whether this computer keeps calendars where this store reads them; without, there is nothing
    // to ask access for and nothing to read. Cheap enough for the main thread.
    virtual bool isSetUp() const { return true; }
    // Where the store reads the calendars, as the user would write it; empty when it has no place.
    virtual QString place() const { return {}; }

    // The reads, on any thread, by what kept() gave. They leave the access to the caller.
    virtual QList<Calendar> calendars(const Kept& kept) const = 0;
    // The occurrences that overlap [start, end) in the calendars named (all when empty), in no
    // particular order.
    virtual QList<Event> events(const Kept& kept, const QDateTime& start, const QDateTime& end,
                                const QStringList& calendarIdentifiers = {}) const = 0;

    // The process's calendar store: the vdir folder of the settings unless a test installed
    // another; nullptr goes back to that one.
    static DeviceCalendar& shared();
    static void setShared(DeviceCalendar* calendar);
};
