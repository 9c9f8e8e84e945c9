#include "platform/ServiceManager.h"

#include "platform/SystemdServiceManager.h"

namespace {
ServiceManager* g_override = nullptr;
}

ServiceManager::ServiceManager(QObject* parent) : QObject(parent) {}

ServiceManager::~ServiceManager() = default;

ServiceManager& ServiceManager::shared()
{
    if (g_override)
        return *g_override;
    static auto* system = new SystemdServiceManager;
    return *system;
}

void ServiceManager::setShared(ServiceManager* manager)
{
    g_override = manager;
}
