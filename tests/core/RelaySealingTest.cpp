#include "core/RelaySealing.h"

#include "core/SecretStore.h"
#include "platform/Crypto.h"
#include "platform/KeyValueStore.h"
#include "platform/MemoryKeyValueStore.h"
#include "platform/MemoryKeychainBackend.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

const QString kRelay = QStringLiteral("AbCdEfGh12345678"); // 16 characters

class RelayKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeychainBackend::setShared(&m_keychain);
        KeyValueStore::setGroup(&m_group);
    }
    void TearDown() override
    {
        KeychainBackend::setShared(nullptr);
        KeyValueStore::setGroup(nullptr);
    }

    TempHome m_home;
    MemoryKeychainBackend m_keychain;
    MemoryKeyValueStore m_group;
};

QByteArray keyBytes(char fill = '\x07', int size = 32)
{
    return QByteArray(size, fill);
}

TEST_F(RelayKeyTest, KeychainFirstInBase64UrlWithOrWithoutFill)
{
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key.append(char(0xfb + i)); // bytes that give "-" and "_" in base64url
    const QString unfilled = Crypto::base64UrlEncode(key);
    ASSERT_FALSE(unfilled.contains(u'='));
    ASSERT_TRUE(unfilled.contains(u'-') || unfilled.contains(u'_'));

    writeSecret(QStringLiteral("relay.") + kRelay + QStringLiteral(".e2e"), unfilled);
    EXPECT_EQ(relayKey(kRelay), key);
    writeSecret(QStringLiteral("relay.") + kRelay + QStringLiteral(".e2e"), unfilled + QStringLiteral("="));
    EXPECT_EQ(relayKey(kRelay), key);
    EXPECT_FALSE(relayKey(QStringLiteral("ZZZZZZZZZZZZZZZZ")).has_value());
}

TEST_F(RelayKeyTest, OnlyExactly32BytesAreAKey)
{
    const QString account = QStringLiteral("relay.") + kRelay + QStringLiteral(".e2e");
    for (const int size : {0, 16, 31, 33, 64}) {
        writeSecret(account, Crypto::base64UrlEncode(keyBytes('\x01', size)));
        EXPECT_FALSE(relayKey(kRelay).has_value()) << size;
    }
    writeSecret(account, QStringLiteral("not*base64"));
    EXPECT_FALSE(relayKey(kRelay).has_value());
}

TEST_F(RelayKeyTest, GroupDefaultsServeWhenTheKeychainHasNone)
{
    const QByteArray key = keyBytes('\x22');
    m_group.setValue(QStringLiteral("e2eKeys"), QVariantMap{{kRelay, Crypto::base64UrlEncode(key)},
                                                            {QStringLiteral("other"), QStringLiteral("x")}});
    EXPECT_EQ(relayKey(kRelay), key);

    // One value of another kind spoils the whole dictionary.
    m_group.setValue(QStringLiteral("e2eKeys"), QVariantMap{{kRelay, Crypto::base64UrlEncode(key)},
                                                            {QStringLiteral("other"), qint64(5)}});
    EXPECT_FALSE(relayKey(kRelay).has_value());

    m_group.setValue(QStringLiteral("e2eKeys"), QStringLiteral("not a dictionary"));
    EXPECT_FALSE(relayKey(kRelay).has_value());
}

TEST_F(RelayKeyTest, ABadKeychainValueIsNotReplacedByTheDefaults)
{
    m_group.setValue(QStringLiteral("e2eKeys"), QVariantMap{{kRelay, Crypto::base64UrlEncode(keyBytes())}});
    writeSecret(QStringLiteral("relay.") + kRelay + QStringLiteral(".e2e"), QStringLiteral("short"));
    EXPECT_FALSE(relayKey(kRelay).has_value());
}

TEST(RelayPathTest, ParsesRelayUrls)
{
    struct Case
    {
        const char* url;
        std::optional<RelayPath> expected;
    };
    const QString id = kRelay;
    const Case cases[] = {
        {"https://relay.example/b/AbCdEfGh12345678/about", RelayPath{id, QStringLiteral("/about")}},
        {"https://relay.example/b/AbCdEfGh12345678", RelayPath{id, QStringLiteral("/")}},
        {"https://relay.example/b/AbCdEfGh12345678/", RelayPath{id, QStringLiteral("/")}},
        {"https://relay.example:8443/b/AbCdEfGh12345678/sessions/a%2Fb/messages?limit=5&q=a%20b",
         RelayPath{id, QStringLiteral("/sessions/a%2Fb/messages?limit=5&q=a%20b")}},
        {"https://relay.example/b/AbCdEfGh12345678/x?", RelayPath{id, QStringLiteral("/x?")}},
        {"https://relay.example/b/AbCdEfGh12345678?x=1", RelayPath{id, QStringLiteral("/?x=1")}},
        {"wss://relay.example/b/abcdefgh-_345678/sessions/c1",
         RelayPath{QStringLiteral("abcdefgh-_345678"), QStringLiteral("/sessions/c1")}},
        {"https://relay.example/b/AbCdEfGh1234567/about", std::nullopt}, // 15 characters
        {"https://relay.example/c/AbCdEfGh12345678/about", std::nullopt},
        {"https://relay.example/x/b/AbCdEfGh12345678/about", std::nullopt},
        {"https://relay.example/b/AbCdEfGh.2345678/about", std::nullopt},
        {"https://relay.example/b/AbCdEfGh%2F2345678/about", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<RelayPath> got = parseRelayPath(QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.url;
        if (got && c.expected) {
            EXPECT_EQ(got->relayId, c.expected->relayId) << c.url;
            EXPECT_EQ(got->innerPath, c.expected->innerPath) << c.url;
        }
    }
}

TEST(RelayPathTest, SealedEndpointKeepsSchemeHostAndPortOnly)
{
    const QUrl url(QStringLiteral("https://relay.example:8443/b/AbCdEfGh12345678/sessions/x?limit=5#frag"));
    EXPECT_EQ(sealedEndpoint(url, kRelay),
              QUrl(QStringLiteral("https://relay.example:8443/b/AbCdEfGh12345678/~e2e")));
    const QUrl ws(QStringLiteral("wss://relay.example/b/AbCdEfGh12345678/sessions/x"));
    EXPECT_EQ(sealedEndpoint(ws, kRelay),
              QUrl(QStringLiteral("wss://relay.example/b/AbCdEfGh12345678/~e2e")));
    EXPECT_FALSE(sealedEndpoint(QUrl(QStringLiteral("https:///b/x")), kRelay).has_value());
    EXPECT_FALSE(sealedEndpoint(url, QStringLiteral("a/b")).has_value());
}

TEST(RelaySealTest, SealsAndOpensOnlyUnderTheSameKeyAndTag)
{
    const QByteArray key = keyBytes('\x11');
    const NetResult<QByteArray> sealed = e2eSeal("hello", key, QStringLiteral("tv-e2e1 up n 0"));
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(sealed.value().size(), 5 + 28);
    const NetResult<QByteArray> opened = e2eOpen(sealed.value(), key, QStringLiteral("tv-e2e1 up n 0"));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value(), "hello");

    QByteArray altered = sealed.value();
    altered[14] = char(altered[14] ^ 1);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QByteArray key;
        QString aad;
    };
    const Case refusals[] = {
        {"other tag", sealed.value(), key, QStringLiteral("tv-e2e1 up n 1")},
        {"other key", sealed.value(), keyBytes('\x12'), QStringLiteral("tv-e2e1 up n 0")},
        {"altered", altered, key, QStringLiteral("tv-e2e1 up n 0")},
        {"too short", sealed.value().left(27), key, QStringLiteral("tv-e2e1 up n 0")},
        {"empty", QByteArray(), key, QStringLiteral("tv-e2e1 up n 0")},
    };
    for (const Case& c : refusals) {
        const NetResult<QByteArray> r = e2eOpen(c.bytes, c.key, c.aad);
        EXPECT_FALSE(r.ok()) << c.name;
    }
    EXPECT_FALSE(e2eSeal("x", keyBytes('\x01', 31), QStringLiteral("t")).ok());
}

TEST(RelaySealTest, StandardBase64IsStrict)
{
    EXPECT_EQ(standardBase64Decoded("aGk="), "hi");
    EXPECT_EQ(standardBase64Decoded(""), "");
    EXPECT_EQ(standardBase64Decoded("+/8="), QByteArray("\xfb\xff", 2));
    for (const char* bad : {"aGk", "aG=k", "a-k=", "aGk=\n", "====", "aGk=aGk="})
        EXPECT_FALSE(standardBase64Decoded(bad).has_value()) << bad;
}

TEST(RelaySealTest, NonceIdsAre24UrlSafeCharactersAndDiffer)
{
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const std::optional<QString> id = randomNonceId();
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(id->size(), 24);
        EXPECT_FALSE(id->contains(u'+') || id->contains(u'/') || id->contains(u'='));
        seen.insert(*id);
    }
    EXPECT_EQ(seen.size(), 50);
}

} // namespace
