#include "platform/ServiceManager.h"

#include "platform/AppLifetime.h"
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
    // The application object ends it as it goes.
    static AppOwned<SystemdServiceManager> system;
    return system.get([] { return new SystemdServiceManager; });
}

void ServiceManager::setShared(ServiceManager* manager)
{
    g_override = manager;
}
