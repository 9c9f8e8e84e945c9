#include "platform/DeviceCalendar.h"

#include "platform/VdirDeviceCalendar.h"

#include <memory>
#include <mutex>

namespace {
std::mutex g_lock;
DeviceCalendar* g_installed = nullptr;
std::unique_ptr<DeviceCalendar> g_default;
} // namespace

DeviceCalendar::~DeviceCalendar() = default;

DeviceCalendar& DeviceCalendar::shared()
{
    std::lock_guard lock(g_lock);
    if (g_installed)
        return *g_installed;
    if (!g_default)
        g_default = std::make_unique<VdirDeviceCalendar>();
    return *g_default;
}

void DeviceCalendar::setShared(DeviceCalendar* calendar)
{
    std::lock_guard lock(g_lock);
    g_installed = calendar;
}
