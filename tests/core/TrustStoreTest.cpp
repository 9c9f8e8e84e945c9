#include "platform/TrustStore.h"

#include "core/E2EURLProtocol.h"
#include "core/SecretStore.h"
#include "core/SocketFactory.h"
#include "platform/Crypto.h"
#include "platform/KeyValueStore.h"
#include "platform/MemoryKeyValueStore.h"
#include "platform/MemoryKeychainBackend.h"
#include "support/FakeHomeBase.h"
#include "support/FakeRelay.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"
#include "support/TestCertificate.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kTrustRelay = QStringLiteral("OwnAuthority0001");
const QByteArray kTrustKey(32, '\x3d');

// Sets an environment variable for one test, putting back what was there before.
class TrustStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeychainBackend::setShared(&m_keychain);
        KeyValueStore::setGroup(&m_group);
        writeSecret(QStringLiteral("relay.") + kTrustRelay + QStringLiteral(".e2e"),
                    Crypto::base64UrlEncode(kTrustKey));
    }
    void TearDown() override
    {
        KeychainBackend::setShared(nullptr);
        KeyValueStore::setGroup(nullptr);
    }

    // Through a client of its own, made after the trust was settled, as the app makes its client.
    HttpResult sealedGet(FakeRelay& relay)
    {
        HttpClient client;
        E2EURLProtocol::registerClass(client);
        HttpRequest r;
        r.url = relay.url(kTrustRelay, "/about");
        r.bearerToken = QStringLiteral("tok");
        Captured<HttpResult> got;
        client.send(r, &m_context, got.callback());
        EXPECT_TRUE(got.wait());
        return got.has() ? got.value() : HttpResult(NetError::make(NetError::Code::unknown, "no answer"));
    }

    // Opens a sealed socket and sends one frame; true when the home base received it.
    bool sealedSocketCarries(FakeRelay& relay, const QByteArray& path)
    {
        HttpRequest r;
        r.url = relay.wsUrl(kTrustRelay, path);
        std::unique_ptr<TVSocket> socket(makeSocket(r));
        socket->resume();
        Captured<std::optional<NetError>> sent;
        socket->send(WebSocketMessage::fromText(QStringLiteral("hello")), &m_context, sent.callback());
        return waitUntil([&] { return m_home.frames(path).size() == 1 || (sent.has() && sent.value()); }) &&
               m_home.frames(path).size() == 1;
    }

    // Whatever the machine names is kept out: each test names its own.
    ScopedEnv m_noFile{"SSL_CERT_FILE", std::nullopt};
    ScopedEnv m_noDir{"SSL_CERT_DIR", std::nullopt};
    TempHome m_tempHome;
    MemoryKeychainBackend m_keychain;
    MemoryKeyValueStore m_group;
    FakeHomeBase m_home;
    QObject m_context;
};

} // namespace

// Nothing named, or only the system's own bundle and folders (as many shells set them): nothing is
// read, and connections need not wait.
TEST_F(TrustStoreTest, TheSystemsOwnPlacesAddNothing)
{
    EXPECT_TRUE(TrustStore::environmentCertificates().isEmpty());
    EXPECT_EQ(TrustStore::addEnvironmentCertificates(), 0);
    const ScopedEnv file("SSL_CERT_FILE", QByteArray("/etc/ssl/certs/ca-certificates.crt"));
    const ScopedEnv dir("SSL_CERT_DIR", QByteArray("/etc/ssl/certs:/usr/lib/ssl/certs"));
    EXPECT_TRUE(TrustStore::environmentCertificates().isEmpty());
    TrustStore::addEnvironmentCertificatesInBackground();
    EXPECT_TRUE(TrustStore::isSettled());
}

// A relay whose certificate authority is the user's own: untrusted until SSL_CERT_FILE or
// SSL_CERT_DIR names it, then trusted for sealed requests and sealed sockets alike, beside the
// system's authorities. Read in the background (as the app does), the request and the socket made
// at once wait for it.
TEST_F(TrustStoreTest, AnAuthorityNamedTheOpenSslWayIsTrustedForRequestsAndSockets)
{
    m_home.reply("GET", "/about", FakeReply::ok(R"({"name":"Far"})"));
    for (const char* variable : {"SSL_CERT_FILE", "SSL_CERT_DIR"}) {
        SCOPED_TRACE(variable);
        // A fresh authority each time: trust given in an earlier round must not carry over.
        const TestCertificate authority = TestCertificate::makeUntrusted();
        FakeRelay relay(m_home, &authority);
        relay.setKey(kTrustRelay, kTrustKey);

        const HttpResult before = sealedGet(relay);
        ASSERT_FALSE(before.ok());
        EXPECT_EQ(before.error().code, NetError::Code::secureConnectionFailed);
        EXPECT_FALSE(sealedSocketCarries(relay, "/before/" + QByteArray(variable)));

        const QString dir = m_tempHome.path() + u'/' + QLatin1StringView(variable);
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile pem(dir + QStringLiteral("/authority.pem"));
        ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
        pem.write(authority.certificate.toPem());
        pem.close();
        const ScopedEnv env(variable, QFile::encodeName(qstrcmp(variable, "SSL_CERT_FILE") == 0
                                                            ? pem.fileName()
                                                            : QStringLiteral("/nonexistent:") + dir));
        EXPECT_EQ(TrustStore::environmentCertificates(), QList<QByteArray>{authority.certificate.toDer()});
        if (qstrcmp(variable, "SSL_CERT_FILE") == 0) {
            EXPECT_EQ(TrustStore::addEnvironmentCertificates(), 1);
        } else {
            TrustStore::addEnvironmentCertificatesInBackground();
            EXPECT_FALSE(TrustStore::isSettled());
        }

        const HttpResult after = sealedGet(relay);
        ASSERT_TRUE(after.ok()) << after.error().description.toStdString();
        EXPECT_EQ(after.value().status, 200);
        EXPECT_EQ(relay.envelopes().size(), 1); // sealed, not passed by in the clear
        EXPECT_TRUE(sealedSocketCarries(relay, "/after/" + QByteArray(variable)));
        EXPECT_EQ(relay.openFrames().size(), 1);
    }
    EXPECT_TRUE(TrustStore::isSettled());
    // Added to the system's store, not in its place.
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    for (const QSslCertificate& system : QSslConfiguration::systemCaCertificates())
        ASSERT_TRUE(trusted.contains(system)) << system.subjectDisplayName().toStdString();
}
