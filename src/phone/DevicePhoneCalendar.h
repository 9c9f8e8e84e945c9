#pragma once

#include "mission/PhoneCalendar.h"
#include "platform/DeviceCalendar.h"

#include <QDate>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// Mission Control's view of this computer's calendar, over the platform's calendar store: the
// seven days from today, the calendars, the access question and the clash check of calendar adds.
//
// The store is read off the main thread, in the folder the settings chose when the reading was
// asked. upcoming(), which the feed asks for on the main thread whenever it is shown, answers from
// the newest reading of today and starts a new one when that is older than 30 seconds; the first
// reading is made as soon as access is known (at start, or when the user allows it, before the
// answer goes back). The time is the shared scheduler's.
class DevicePhoneCalendar final : public PhoneCalendar
{
public:
    static constexpr std::chrono::seconds freshFor{30};

    DevicePhoneCalendar();
    ~DevicePhoneCalendar() override;

    bool hasFullAccess() const override;
    // Without a calendar folder there is nothing to read: no question, and no access.
    void requestAccess(QObject* context, std::function<void(bool granted)> done) override;
    std::optional<LocalCalendar> upcoming() const override;
    std::optional<QString> notSetUp() const override;
    void clash(const Mission::Chip& chip, QObject* context,
               std::function<void(const std::optional<Clash>&)> done) override;

    // Starts a reading in the background when access is granted; then runs after (also without
    // access), on the main thread.
    void refresh(std::function<void()> after = {}) const;

    // The calendar now, read on the calling thread (never the GUI thread) where kept says, or
    // nothing without access. kept is what DeviceCalendar::shared().kept() gave on the main thread.
    static std::optional<LocalCalendar> readNow(const DeviceCalendar::Kept& kept);
    // The reading of a calendar store at a moment, without the access check.
    static LocalCalendar read(const DeviceCalendar& calendar, const DeviceCalendar::Kept& kept,
                              const QDateTime& now);

private:
    struct Reading;

    std::unique_ptr<QObject> m_context;
    std::unique_ptr<Reading> m_reading;
};
