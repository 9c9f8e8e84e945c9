/*
 * Keeps the process-wide calendar and gives the answers used while no device calendar is
 * installed: no access, no events, no clash. requestAccess and clash still answer through
 * answerLater, so a caller waiting on done needs no special case.
 */
#include "mission/PhoneCalendar.h"

#include "mission/AppInstalled.h"
#include "platform/AnswerLater.h"

PhoneCalendar::~PhoneCalendar() = default;

PhoneCalendar& PhoneCalendar::shared()
{
    // Fills the slot on first use and again after setShared(nullptr), so the dereference below has
    // an object.
    if (!appInstalled<PhoneCalendar>())
        appInstalled<PhoneCalendar>() = std::make_shared<PhoneCalendar>();
    return *appInstalled<PhoneCalendar>();
}

void PhoneCalendar::setShared(std::shared_ptr<PhoneCalendar> calendar)
{
    appInstalled<PhoneCalendar>() = std::move(calendar);
}

bool PhoneCalendar::hasFullAccess() const
{
    return false;
}

void PhoneCalendar::requestAccess(QObject* context, std::function<void(bool)> done)
{
    answerLater(context, [done = std::move(done)] { done(false); });
}

std::optional<PhoneCalendar::LocalCalendar> PhoneCalendar::upcoming() const
{
    return std::nullopt;
}

std::optional<QString> PhoneCalendar::notSetUp() const
{
    return std::nullopt;
}

void PhoneCalendar::clash(const Mission::Chip&, QObject* context,
                          std::function<void(const std::optional<Clash>&)> done)
{
    answerLater(context, [done = std::move(done)] { done(std::nullopt); });
}
