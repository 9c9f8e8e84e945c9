#pragma once

#include "mission/Mission.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// This device's own calendar, as Mission Control uses it: merged into every feed, and checked for
// clashes before a calendar add goes to a home base. The phone folder implements it and registers
// it at start (setShared); until then the app has no calendar access. Main thread.
class PhoneCalendar
{
public:
    // A calendar add the user must confirm first: the same event is already on that day
    // (duplicate), or busy events overlap it.
    struct Clash
    {
        QUuid id;
        // The chip to run on "Add anyway".
        Mission::Chip chip;
        bool duplicate = false;
        QString title;
        QString detail;

        bool operator==(const Clash&) const = default;
    };

    // The device calendar as a feed shows it.
    struct LocalCalendar
    {
        // Today's events.
        QList<Mission::Event> today;
        // The days from the start of today for seven days, with their events.
        QList<Mission::Day> upcoming;
        QList<Mission::CalendarInfo> calendars;
        // When it was read, as a short date and time.
        QString synced;
    };

    virtual ~PhoneCalendar();

    static PhoneCalendar& shared();
    // Installs the process's calendar; nullptr goes back to none.
    static void setShared(std::shared_ptr<PhoneCalendar> calendar);

    // The app may read the user's events.
    virtual bool hasFullAccess() const;
    // Asks for access when the user has not decided yet; done gets whether access is granted, once,
    // on the main thread, while context lives.
    virtual void requestAccess(QObject* context, std::function<void(bool granted)> done);
    // The calendar now, or nothing without access. Cheap: called on every feed that is shown.
    virtual std::optional<LocalCalendar> upcoming() const;
    // What to tell the user when this computer keeps no calendar to read: that none is set up and
    // where to choose one. Nothing when there is a calendar (or nothing is known of one).
    virtual std::optional<QString> notSetUp() const;
    // The clash a "brain-calendar-add" chip would cause, or nothing (no clash, the chip's text is
    // unreadable, no access). done runs once on the main thread, while context lives.
    virtual void clash(const Mission::Chip& chip, QObject* context,
                       std::function<void(const std::optional<Clash>&)> done);
};
