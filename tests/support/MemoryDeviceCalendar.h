#pragma once

#include "platform/DeviceCalendar.h"

#include <QMetaObject>
#include <QPointer>

// A calendar store held in memory: the test sets the authorization, the answer to the access
// question, the calendars and the event occurrences.
class MemoryDeviceCalendar final : public DeviceCalendar
{
public:
    Authorization status = Authorization::fullAccess;
    // What the user answers when asked (notDetermined only).
    bool grants = true;
    int requests = 0;
    QList<Calendar> calendarList;
    QList<Event> eventList;

    Authorization authorization() const override { return status; }
    void requestFullAccess(QObject* context, AccessCallback done) override
    {
        ++requests;
        if (status == Authorization::notDetermined)
            status = grants ? Authorization::fullAccess : Authorization::denied;
        const bool granted = status == Authorization::fullAccess;
        QPointer<QObject> guard(context);
        QMetaObject::invokeMethod(
            context,
            [guard, done = std::move(done), granted] {
                if (guard)
                    done(granted);
            },
            Qt::QueuedConnection);
    }
    QList<Calendar> calendars(const Kept&) const override { return calendarList; }
    QList<Event> events(const Kept&, const QDateTime& start, const QDateTime& end,
                        const QStringList& calendarIdentifiers = {}) const override
    {
        QList<Event> out;
        for (const Event& event : eventList) {
            if (!calendarIdentifiers.isEmpty() && !calendarIdentifiers.contains(event.calendarIdentifier))
                continue;
            if (event.start < end &&
                (event.end > start || (event.start == event.end && event.start >= start)))
                out.append(event);
        }
        return out;
    }
};
