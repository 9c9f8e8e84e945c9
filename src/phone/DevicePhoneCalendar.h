#pragma once

#include "mission/PhoneCalendar.h"

#include <QDateTime>

class DeviceCalendar;

// Mission Control's view of this computer's calendar, over the platform's calendar store: the
// seven days from today, the calendars, the access question and the clash check of calendar adds.
// Reads the store anew on every call; the time is the shared scheduler's.
class DevicePhoneCalendar final : public PhoneCalendar
{
public:
    bool hasFullAccess() const override;
    void requestAccess(QObject* context, std::function<void(bool granted)> done) override;
    std::optional<LocalCalendar> upcoming() const override;
    void clash(const Mission::Chip& chip, QObject* context,
               std::function<void(const std::optional<Clash>&)> done) override;

    // The reading of a calendar store at a moment, without the access check.
    static LocalCalendar read(const DeviceCalendar& calendar, const QDateTime& now);
};
