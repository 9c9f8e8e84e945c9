#include "mission/PhoneCalendar.h"

#include "platform/AnswerLater.h"
#include "platform/AppLifetime.h"

namespace {

// Held for the application object, which lets it go as it ends; the holder itself is never
// destroyed, so a late caller still finds one.
std::shared_ptr<PhoneCalendar>& installed()
{
    static std::shared_ptr<PhoneCalendar>* const calendar = [] {
        auto* held = new std::shared_ptr<PhoneCalendar>;
        AppLifetime::atEnd([held] {
            std::shared_ptr<PhoneCalendar> gone;
            {
                gone.swap(*held);
            }
        });
        return held;
    }();
    return *calendar;
}

} // namespace

PhoneCalendar::~PhoneCalendar() = default;

PhoneCalendar& PhoneCalendar::shared()
{
    if (!installed())
        installed() = std::make_shared<PhoneCalendar>();
    return *installed();
}

void PhoneCalendar::setShared(std::shared_ptr<PhoneCalendar> calendar)
{
    installed() = std::move(calendar);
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
