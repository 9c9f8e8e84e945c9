#include "widget/BaseRequests.h"

#include "core/SecretStore.h"
#include "platform/Crypto.h"
#include "support/FakeHomeBase.h"
#include "support/FakeRelay.h"
#include "support/Wait.h"
#include "widget/Base.h"
#include "WidgetEnvironment.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kSessions =
    R"({"sessions":[{"id":"c1","kind":"claude","title":"Fix scan","activity":"permission","note":"Allow?"},
                    {"id":"c2","kind":"grok","title":"Plan","open":true,"replyAt":1000}]})";
const QByteArray kUsage =
    R"({"claude":{"fiveHour":{"percent":42},"week":{"percent":61}},"grok":{"percent":12}})";

class BaseRequestsTest : public ::testing::Test
{
protected:
    Base direct(const QString& id, const QString& token = {}) const
    {
        Base b;
        b.id = id;
        b.name = id;
        b.host = QStringLiteral("127.0.0.1");
        b.port = QString::number(m_home.port());
        b.token = token;
        return b;
    }

    std::optional<QList<Chat>> sessions(const Base& base)
    {
        Captured<std::optional<QList<Chat>>> got;
        fetchSessions(base, &m_context, got.callback());
        EXPECT_TRUE(got.wait());
        return got.has() ? got.value() : std::nullopt;
    }
    std::optional<QString> usage(const Base& base)
    {
        Captured<std::optional<QString>> got;
        fetchUsage(base, &m_context, got.callback());
        EXPECT_TRUE(got.wait());
        return got.has() ? got.value() : std::nullopt;
    }

    WidgetEnvironment m_env;
    FakeHomeBase m_home;
    QObject m_context;
};

} // namespace

TEST_F(BaseRequestsTest, SessionsBecomeRowsKeyedByTheBase)
{
    m_home.reply("GET", "/sessions", FakeReply::ok(kSessions));
    const std::optional<QList<Chat>> rows = sessions(direct(QStringLiteral("studio"), QStringLiteral("tok")));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->at(0).id, QStringLiteral("studio/c1"));
    EXPECT_EQ(rows->at(0).dot, Dot::allow);
    EXPECT_EQ(rows->at(1).badge, QStringLiteral("GROK"));
    EXPECT_EQ(rows->at(1).at, QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));

    ASSERT_EQ(m_home.requests("/sessions").size(), 1);
    const FakeRequest request = m_home.requests("/sessions").first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok");
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(BaseRequestsTest, AnEmptyTokenSendsNoAuthorization)
{
    m_home.reply("GET", "/sessions", FakeReply::ok(R"({"sessions":[]})"));
    const std::optional<QList<Chat>> rows = sessions(direct(QStringLiteral("mac")));
    ASSERT_TRUE(rows) << "an empty list is an answer";
    EXPECT_TRUE(rows->isEmpty());
    EXPECT_FALSE(m_home.requests("/sessions").first().header("Authorization"));
}

TEST_F(BaseRequestsTest, SessionsNeedA200AndAReadableBody)
{
    m_home.reply("GET", "/sessions", FakeReply::withStatus(401, kSessions));
    EXPECT_FALSE(sessions(direct(QStringLiteral("mac"))));
    m_home.reply("GET", "/sessions", FakeReply::ok(R"({"sessions":[{"id":"a","kind":"claude"}]})"));
    EXPECT_FALSE(sessions(direct(QStringLiteral("mac"))));
    m_home.reply("GET", "/sessions", FakeReply::failing(FakeReply::Fault::drop));
    EXPECT_FALSE(sessions(direct(QStringLiteral("mac"))));

    Base refused = direct(QStringLiteral("mac"));
    refused.port = QString::number(FakeHomeBase::refusingPort());
    EXPECT_FALSE(sessions(refused));

    // No address: nothing is sent at all.
    m_home.clearLog();
    Base nowhere = direct(QStringLiteral("mac"));
    nowhere.host.clear();
    EXPECT_FALSE(sessions(nowhere));
    EXPECT_FALSE(usage(nowhere));
    EXPECT_TRUE(m_home.requests().isEmpty());
}

TEST_F(BaseRequestsTest, UsageIsReadWhateverTheStatus)
{
    m_home.reply("GET", "/usage", FakeReply::withStatus(401, kUsage));
    EXPECT_EQ(usage(direct(QStringLiteral("mac"))), QStringLiteral("Claude 5h 42% · wk 61%   Grok 12%"));
    m_home.reply("GET", "/usage", FakeReply::ok(R"({"claude":{"fiveHour":{"percent":42.5}}})"));
    EXPECT_FALSE(usage(direct(QStringLiteral("mac"))));
    m_home.reply("GET", "/usage", FakeReply::ok(R"({"codex":{}})"));
    EXPECT_FALSE(usage(direct(QStringLiteral("mac")))) << "no meter, no line";
}

TEST_F(BaseRequestsTest, RelayRequestsAreSealedWhenAKeyIsStored)
{
    const QString relayId = QStringLiteral("Relay_1-AbCdEfGh12");
    const QByteArray key(32, '\x5a');
    FakeRelay relay(m_home);
    relay.setKey(relayId, key);
    writeSecret(QStringLiteral("relay.") + relayId + QStringLiteral(".e2e"), Crypto::base64UrlEncode(key));
    m_home.reply("GET", "/sessions", FakeReply::ok(kSessions));

    Base far;
    far.id = QStringLiteral("far");
    far.token = QStringLiteral("far-token");
    far.relay = QStringLiteral("127.0.0.1:") + QString::number(relay.port());
    far.relayId = relayId;
    const std::optional<QList<Chat>> rows = sessions(far);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->first().id, QStringLiteral("far/c1"));

    // The relay saw one sealed POST; the token and the path travelled inside it.
    const QList<FakeRequest> posts = relay.server().requests("/b/" + relayId.toLatin1() + "/~e2e");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_FALSE(posts.first().header("Authorization"));
    ASSERT_EQ(relay.envelopes().size(), 1);
    EXPECT_EQ(relay.envelopes().first().value("path").toString(), QStringLiteral("/sessions"));
    EXPECT_EQ(m_home.requests("/sessions").first().header("Authorization"), "Bearer far-token");

    // Without a key the same request goes out as it is, to the relay's forwarding path.
    Base plain = far;
    plain.relayId = QStringLiteral("NoKeyForThisRelay");
    m_home.reply("GET", "/usage", FakeReply::ok(kUsage));
    EXPECT_TRUE(usage(plain));
    EXPECT_EQ(relay.server().requests("/b/NoKeyForThisRelay/usage").size(), 1);
}
