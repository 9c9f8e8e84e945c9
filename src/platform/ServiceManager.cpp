#include "platform/ServiceManager.h"

#include "platform/AppLifetime.h"
#include "platform/SystemdServiceManager.h"

namespace {
ServiceManager* g_serviceOverride = nullptr;
}

ServiceManager::ServiceManager(QObject* parent) : QObject(parent) {}

ServiceManager::~ServiceManager() = default;

ServiceManager& ServiceManager::shared()
{
    if (g_serviceOverride)
        return *g_serviceOverride;
    // The application object ends it as it goes.
    static AppOwned<SystemdServiceManager> system;
    return system.get([] { return new SystemdServiceManager; });
}

void ServiceManager::setShared(ServiceManager* manager)
{
    g_serviceOverride = manager;
}
