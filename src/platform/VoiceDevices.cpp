#include "platform/VoiceDevices.h"

#include "platform/SystemVoiceDevices.h"

namespace {
VoiceDevices* g_installed = nullptr;
} // namespace

VoiceDevices::~VoiceDevices() = default;

VoiceDevices& VoiceDevices::shared()
{
    if (g_installed)
        return *g_installed;
    static SystemVoiceDevices system;
    return system;
}

void VoiceDevices::setShared(VoiceDevices* devices)
{
    g_installed = devices;
}
