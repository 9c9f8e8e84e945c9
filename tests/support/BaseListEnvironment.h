#pragma once

#include "core/HomeBaseStore.h"
#include "platform/MemoryKeychainBackend.h"
#include "support/FakeServiceManager.h"
#include "support/FakeWidgetCenter.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"

// What every test of the list of home bases stands on: a fresh temporary home, the manual clock,
// an in-memory keychain and recording widget and service layers, installed for the object's life.
struct BaseListEnvironment
{
    BaseListEnvironment()
    {
        KeychainBackend::setShared(&keychain);
        WidgetCenter::setShared(&widgets);
        ServiceManager::setShared(&services);
        HomeBaseStore::invalidate();
    }
    ~BaseListEnvironment()
    {
        HomeBaseStore::invalidate();
        KeychainBackend::setShared(nullptr);
        WidgetCenter::setShared(nullptr);
        ServiceManager::setShared(nullptr);
    }
    BaseListEnvironment(const BaseListEnvironment&) = delete;
    BaseListEnvironment& operator=(const BaseListEnvironment&) = delete;

    TempHome home;
    ScopedManualScheduler clock;
    MemoryKeychainBackend keychain;
    FakeWidgetCenter widgets;
    FakeServiceManager services;
};
