#pragma once

#include "phone/PhoneClaude.h"
#include "phone/PhoneSecret.h"
#include "platform/MemoryKeychainBackend.h"
#include "support/FakeMessagesApi.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

// A temporary home, a manual clock, a key in a keychain held in memory and the client pointed at
// a fake Messages API on a loopback port.
class MessagesApiFixture : public ::testing::Test
{
protected:
    MessagesApiFixture()
    {
        KeychainBackend::setShared(&keychain);
        EXPECT_TRUE(PhoneClaude::setEndpointForTesting(api.endpoint()));
    }
    ~MessagesApiFixture() override
    {
        PhoneClaude::setEndpointForTesting({});
        KeychainBackend::setShared(nullptr);
    }

    void storeKey(const QByteArray& key)
    {
        keychain.insert({QString::fromLatin1(kPhoneSecretService),
                         QString::fromLatin1(PhoneClaude::kApiKeyAccount),
                         false,
                         {}},
                        key);
    }

    TempHome home;
    ScopedManualScheduler scheduler;
    MemoryKeychainBackend keychain;
    FakeMessagesApi api;
};
