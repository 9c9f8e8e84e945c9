#include "platform/DeviceCalendar.h"

#include "platform/AppLifetime.h"
#include "platform/VdirDeviceCalendar.h"

#include <memory>
#include <mutex>

namespace {
std::mutex g_lock;
DeviceCalendar* g_calendarInstalled = nullptr;
// Owned by the application object: its parsed files go as it ends, not at the end of the process.
AppOwned<VdirDeviceCalendar> g_calendarDefault;
} // namespace

DeviceCalendar::~DeviceCalendar() = default;

DeviceCalendar& DeviceCalendar::shared()
{
    std::lock_guard lock(g_lock);
    if (g_calendarInstalled)
        return *g_calendarInstalled;
    return g_calendarDefault.get([] { return new VdirDeviceCalendar; });
}

void DeviceCalendar::setShared(DeviceCalendar* calendar)
{
    std::lock_guard lock(g_lock);
    g_calendarInstalled = calendar;
}
