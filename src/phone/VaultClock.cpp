#include "phone/VaultClock.h"

#include "platform/AppLifetime.h"
#include "platform/Scheduler.h"

#include <mutex>

namespace {

std::mutex g_lock;

VaultClock::Wait& installedWait()
{
    static VaultClock::Wait wait;
    return wait;
}

} // namespace

QDateTime VaultClock::now()
{
    return Scheduler::shared().now();
}

QString VaultClock::day(int daysFromToday)
{
    return now().toLocalTime().date().addDays(daysFromToday).toString(QStringLiteral("yyyy-MM-dd"));
}

void VaultClock::wait(std::chrono::milliseconds duration)
{
    Wait wait;
    {
        const std::lock_guard guard(g_lock);
        wait = installedWait();
    }
    if (wait)
        wait(duration);
    else
        // The application's end cuts the wait short: the reader then gives up.
        AppLifetime::waitUnlessEnded(duration);
}

void VaultClock::setWait(Wait wait)
{
    const std::lock_guard guard(g_lock);
    installedWait() = std::move(wait);
}
