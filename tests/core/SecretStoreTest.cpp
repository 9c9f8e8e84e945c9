#include "core/SecretStore.h"

#include "platform/BuildSettings.h"
#include "platform/Crypto.h"
#include "platform/MemoryKeychainBackend.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kAccount = QStringLiteral("base.b1.token");
const QString kOtherAccount = QStringLiteral("relay.r1.e2e");
const QString kForeignGroup = QStringLiteral("another.group");

// The item each variant reads first and writes: shared group and synced, synced, device-only.
KeychainItem variantItem(int index, const QString& account = kAccount)
{
    const SecretQueryVariant& v = kSecretQueryVariants[size_t(index)];
    return secretQuery(account, v.synchronizable, v.accessGroup).item();
}

KeychainItem foreignGroupItem(const QString& account = kAccount)
{
    return {QString::fromLatin1(kSecretService), account, true, kForeignGroup};
}

const QByteArray kNotUtf8("\xc3\x28\xff", 3);

class SecretStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { KeychainBackend::setShared(&m_keychain); }
    void TearDown() override { KeychainBackend::setShared(nullptr); }

    QList<MemoryKeychainBackend::Entry> entriesOf(const QString& account) const
    {
        QList<MemoryKeychainBackend::Entry> out;
        for (const auto& e : m_keychain.entries()) {
            if (e.item.account == account)
                out.append(e);
        }
        return out;
    }

    MemoryKeychainBackend m_keychain;
};

TEST_F(SecretStoreTest, VariantsAskForTheSharedGroupFirstAndDeviceOnlyItemsLast)
{
    struct Expected
    {
        std::optional<QString> group;
        bool sync;
    };
    const Expected expected[] = {
        {QString::fromLatin1(BuildSettings::kKeychainAccessGroup), true},
        {std::nullopt, true},
        {std::nullopt, false},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SecretQueryVariant& v = kSecretQueryVariants[size_t(i)];
        const KeychainQuery q = secretQuery(kAccount, v.synchronizable, v.accessGroup);
        EXPECT_EQ(q.service, QStringLiteral("TarnvaleSecrets"));
        EXPECT_EQ(q.account, kAccount);
        EXPECT_EQ(q.sync, expected[i].sync);
        EXPECT_EQ(q.group, expected[i].group);
    }
    EXPECT_EQ(variantItem(1).group, QString());
    EXPECT_FALSE(variantItem(2).sync);
}

TEST_F(SecretStoreTest, ReadTakesTheFirstVariantThatFindsAnItem)
{
    struct Case
    {
        const char* name;
        std::function<void(MemoryKeychainBackend&)> seed;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"nothing stored", [](auto&) {}, std::nullopt},
        {"device-only item", [](auto& k) { k.insert(variantItem(2), "device"); }, QStringLiteral("device")},
        {"shared item wins over device-only",
         [](auto& k) {
             k.insert(variantItem(2), "device");
             k.insert(variantItem(0), "shared");
         },
         QStringLiteral("shared")},
        {"synced item wins over device-only",
         [](auto& k) {
             k.insert(variantItem(2), "device");
             k.insert(variantItem(1), "synced");
         },
         QStringLiteral("synced")},
        {"synced item of another group", [](auto& k) { k.insert(foreignGroupItem(), "foreign"); },
         QStringLiteral("foreign")},
        {"another account only", [](auto& k) { k.insert(variantItem(0, kOtherAccount), "other"); },
         std::nullopt},
        {"text beyond ASCII", [](auto& k) { k.insert(variantItem(0), "t\xc3\xb8ken \xe2\x9c\x93"); },
         QStringLiteral("tøken ✓")},
        {"first find is not UTF-8, a later one is",
         [](auto& k) {
             k.insert(variantItem(0), kNotUtf8);
             k.insert(variantItem(2), "device");
         },
         std::nullopt},
        {"synced find is not UTF-8",
         [](auto& k) {
             k.insert(variantItem(1), kNotUtf8);
             k.insert(variantItem(2), "device");
         },
         std::nullopt},
        {"shared group refused",
         [](auto& k) {
             k.insert(variantItem(1), "synced");
             k.setGroupRefused(true);
         },
         QStringLiteral("synced")},
        {"no secret service",
         [](auto& k) {
             k.insert(variantItem(0), "shared");
             k.setUnavailable(true);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryKeychainBackend keychain;
        c.seed(keychain);
        KeychainBackend::setShared(&keychain);
        EXPECT_EQ(readSecret(kAccount), c.expected);
        KeychainBackend::setShared(&m_keychain);
    }
}

TEST_F(SecretStoreTest, WritingTheStoredValueTouchesNothing)
{
    m_keychain.insert(variantItem(2), "same");
    writeSecret(kAccount, QStringLiteral("same"));
    EXPECT_EQ(m_keychain.storeCalls(), 0);
    EXPECT_EQ(m_keychain.removeCalls(), 0);
    ASSERT_EQ(entriesOf(kAccount).size(), 1);
    EXPECT_EQ(entriesOf(kAccount).first().item, variantItem(2));
}

TEST_F(SecretStoreTest, AnEmptyValueRemovesEveryVariant)
{
    m_keychain.insert(variantItem(0), "shared");
    m_keychain.insert(variantItem(1), "synced");
    m_keychain.insert(variantItem(2), "device");
    m_keychain.insert(foreignGroupItem(), "foreign");
    m_keychain.insert(variantItem(0, kOtherAccount), "other");

    writeSecret(kAccount, QString());
    EXPECT_TRUE(entriesOf(kAccount).isEmpty());
    EXPECT_EQ(readSecret(kAccount), std::nullopt);
    EXPECT_EQ(m_keychain.storeCalls(), 0);
    EXPECT_EQ(readSecret(kOtherAccount), QStringLiteral("other"));

    m_keychain.resetCounters();
    writeSecret(kAccount, QString());
    EXPECT_EQ(m_keychain.removeCalls(), 0);
    EXPECT_EQ(m_keychain.storeCalls(), 0);
}

TEST_F(SecretStoreTest, ANewValueGoesUnderTheFirstVariantAndTheOtherCopiesGo)
{
    m_keychain.insert(variantItem(2), "device");
    m_keychain.insert(foreignGroupItem(), "foreign");
    m_keychain.insert(variantItem(2, kOtherAccount), "other");

    writeSecret(kAccount, QStringLiteral("new"));
    const auto entries = entriesOf(kAccount);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().item, variantItem(0));
    EXPECT_EQ(entries.first().data, QByteArray("new"));
    EXPECT_EQ(readSecret(kAccount), QStringLiteral("new"));
    EXPECT_EQ(readSecret(kOtherAccount), QStringLiteral("other"));
}

TEST_F(SecretStoreTest, AnUnreadableItemIsReplaced)
{
    m_keychain.insert(variantItem(0), kNotUtf8);
    writeSecret(kAccount, QStringLiteral("fresh"));
    EXPECT_EQ(m_keychain.data(variantItem(0)), QByteArray("fresh"));
    EXPECT_EQ(entriesOf(kAccount).size(), 1);
}

TEST_F(SecretStoreTest, ARefusedWriteKeepsThePreviousSecret)
{
    m_keychain.insert(variantItem(0), "old");
    m_keychain.insert(variantItem(2), "old device copy");
    m_keychain.failNextStores(3);

    writeSecret(kAccount, QStringLiteral("new"));
    EXPECT_EQ(m_keychain.storeCalls(), 3);
    EXPECT_EQ(m_keychain.removeCalls(), 0);
    EXPECT_EQ(readSecret(kAccount), QStringLiteral("old"));
    EXPECT_EQ(entriesOf(kAccount).size(), 2);
}

TEST_F(SecretStoreTest, ALaterVariantServesWhenAnEarlierStoreFails)
{
    m_keychain.insert(variantItem(0), "old");
    m_keychain.failNextStores(1);

    writeSecret(kAccount, QStringLiteral("new"));
    const auto entries = entriesOf(kAccount);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().item, variantItem(1));
    EXPECT_EQ(readSecret(kAccount), QStringLiteral("new"));
}

TEST_F(SecretStoreTest, WithoutTheSharedGroupTheSyncedVariantServes)
{
    m_keychain.setGroupRefused(true);
    writeSecret(kAccount, QStringLiteral("t1"));
    EXPECT_EQ(m_keychain.data(variantItem(1)), QByteArray("t1"));
    EXPECT_EQ(readSecret(kAccount), QStringLiteral("t1"));

    writeSecret(kAccount, QStringLiteral("t2"));
    EXPECT_EQ(entriesOf(kAccount).size(), 1);
    EXPECT_EQ(readSecret(kAccount), QStringLiteral("t2"));
}

TEST_F(SecretStoreTest, FailedDeletesAfterAStoreStillLeaveTheNewValueFirst)
{
    m_keychain.insert(variantItem(2), "old");
    m_keychain.setFailDeletes(true);
    writeSecret(kAccount, QStringLiteral("new"));
    EXPECT_EQ(m_keychain.data(variantItem(0)), QByteArray("new"));
    EXPECT_EQ(readSecret(kAccount), QStringLiteral("new"));
}

TEST_F(SecretStoreTest, WithoutASecretServiceNothingIsKeptAnywhere)
{
    m_keychain.setUnavailable(true);
    writeSecret(kAccount, QStringLiteral("token"));
    EXPECT_EQ(readSecret(kAccount), std::nullopt);
    m_keychain.setUnavailable(false);
    EXPECT_TRUE(m_keychain.entries().isEmpty());
}

// The app keeps what it read from the keychain in memory for one test.
class ScopedSecretCache
{
public:
    ScopedSecretCache() { setSecretCacheEnabled(true); }
    ~ScopedSecretCache() { setSecretCacheEnabled(false); }
};

TEST_F(SecretStoreTest, KeptCopiesSpareTheKeychainAndFollowEveryWrite)
{
    const ScopedSecretCache cache;
    m_keychain.insert(variantItem(0), "tok-1");
    m_keychain.resetCounters();
    EXPECT_EQ(readSecret(kAccount), QStringLiteral("tok-1"));
    EXPECT_EQ(readSecret(kOtherAccount), std::nullopt); // no item anywhere is an answer too
    const int reads = m_keychain.readCalls();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(readSecret(kAccount), QStringLiteral("tok-1"));
        EXPECT_EQ(readSecret(kOtherAccount), std::nullopt);
    }
    EXPECT_EQ(m_keychain.readCalls(), reads);

    writeSecret(kAccount, QStringLiteral("tok-2"));
    writeSecret(kOtherAccount, QStringLiteral("key"));
    EXPECT_EQ(readSecret(kAccount), QStringLiteral("tok-2"));
    EXPECT_EQ(readSecret(kOtherAccount), QStringLiteral("key"));
    // Removed: gone from memory at once, so a removed key stops sealing at once.
    writeSecret(kOtherAccount, QString());
    EXPECT_EQ(readSecret(kOtherAccount), std::nullopt);
    EXPECT_TRUE(entriesOf(kOtherAccount).isEmpty());
    EXPECT_EQ(m_keychain.readCalls(), reads);

    // Another keychain installed: nothing kept from the first one is answered.
    MemoryKeychainBackend other;
    KeychainBackend::setShared(&other);
    EXPECT_EQ(readSecret(kAccount), std::nullopt);
    KeychainBackend::setShared(&m_keychain);
    EXPECT_EQ(readSecret(kAccount), QStringLiteral("tok-2"));
}

TEST_F(SecretStoreTest, WhatTheKeychainCouldNotAnswerIsAskedAgain)
{
    const ScopedSecretCache cache;
    m_keychain.setUnavailable(true);
    EXPECT_EQ(readSecret(kAccount), std::nullopt);
    m_keychain.setUnavailable(false);
    m_keychain.insert(variantItem(0), "tok");
    EXPECT_EQ(readSecret(kAccount), QStringLiteral("tok"));

    // A write the keychain refused keeps no copy of the refused value.
    m_keychain.failNextStores(3);
    writeSecret(kAccount, QStringLiteral("refused"));
    EXPECT_EQ(readSecret(kAccount), QStringLiteral("tok"));
}

// Against the desktop's real Secret Service, in the private keyring the test script starts.
TEST(SecretStoreWithSecretService, WritesReplacesAndRemoves)
{
    if (qEnvironmentVariable("DUNMERE_SECRET_SERVICE") != QLatin1String("1"))
        GTEST_SKIP() << "set DUNMERE_SECRET_SERVICE=1 with a Secret Service running";
    KeychainBackend& keychain = KeychainBackend::shared();
    const QString unique = QString::fromLatin1(Crypto::randomBytes(8).value().toHex());
    const QString account = QStringLiteral("base.test-") + unique + QStringLiteral(".token");
    const QString deviceOnly = QStringLiteral("relay.test-") + unique + QStringLiteral(".e2e");
    const auto cleanUp = [&] {
        for (const QString& a : {account, deviceOnly})
            keychain.remove({QString::fromLatin1(kSecretService), a, std::nullopt, std::nullopt});
    };
    cleanUp();

    EXPECT_EQ(readSecret(account), std::nullopt);
    writeSecret(account, QStringLiteral("tok-1"));
    EXPECT_EQ(readSecret(account), QStringLiteral("tok-1"));
    EXPECT_EQ(keychain.read(secretQuery(account, true, true)).data, QByteArray("tok-1"));

    ASSERT_TRUE(keychain.store(variantItem(2, account), "stale device copy").ok());
    writeSecret(account, QStringLiteral("tøk-2"));
    EXPECT_EQ(readSecret(account), QStringLiteral("tøk-2"));
    EXPECT_EQ(keychain.read(secretQuery(account, false, false)).status, KeychainStatus::notFound);

    ASSERT_TRUE(keychain.store(variantItem(2, deviceOnly), "device key").ok());
    EXPECT_EQ(readSecret(deviceOnly), QStringLiteral("device key"));

    writeSecret(account, QString());
    EXPECT_EQ(readSecret(account), std::nullopt);
    for (const SecretQueryVariant& v : kSecretQueryVariants)
        EXPECT_EQ(keychain.read(secretQuery(account, v.synchronizable, v.accessGroup)).status,
                  KeychainStatus::notFound);
    EXPECT_EQ(readSecret(deviceOnly), QStringLiteral("device key"));
    cleanUp();
}

} // namespace
