/*
 * Sends each kind of connector request to a local fake server and checks both directions: the
 * target, headers and body that arrive, and the outcome the caller gets from a status and body.
 * Results come through a callback, which Captured stores and waits for. Failures are worded
 * differently per request: list and sign-in pass on the server's sentence if there is one, a
 * switch uses its own sentence, and health gives no reason at all.
 */
#include "mission/ConnectorRequests.h"

#include "support/FakeHomeBase.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace {

using ListOutcome = ConnectorOutcome<ConnectorList>;

class ConnectorRequestsTest : public ::testing::Test
{
protected:
    // An empty token stands for a base without credentials; ListOutcomes uses it to check that the
    // header is left out.
    HomeBase base(const QString& token = QStringLiteral("tok")) const
    {
        HomeBase b;
        b.id = QStringLiteral("conn-") + HomeBase::newId().left(8);
        b.name = QStringLiteral("Studio");
        b.host = QStringLiteral("127.0.0.1");
        b.port = QString::number(m_server.port());
        b.token = token;
        return b;
    }
    // Has a name but neither host nor port, so no request can be addressed to it.
    static HomeBase noAddress()
    {
        HomeBase b;
        b.name = QStringLiteral("Nowhere");
        return b;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The captured
    // value is read only if one arrived, so a timeout is reported as a test failure first.
    ListOutcome list(const HomeBase& b)
    {
        Captured<ListOutcome> got;
        ConnectorRequests::list(b, &m_context, got.callback());
        EXPECT_TRUE(got.wait());
        return got.has() ? got.value() : ListOutcome{};
    }

    TempHome m_home;
    FakeHomeBase m_server;
    QObject m_context;
};

} // namespace

TEST_F(ConnectorRequestsTest, ListOutcomes)
{
    // Only status 200 with a readable list succeeds here; 201 with the same body fails. A failure
    // shows the server's "error" sentence if the body holds one, as with the 403, and otherwise
    // the general text, as with the HTML body.
    const struct
    {
        const char* name;
        FakeReply reply;
        bool ok;
        QString failure;
    } cases[] = {
        {"empty list", FakeReply::ok(R"({"servers":[]})"), true, {}},
        {"null remark", FakeReply::ok(R"({"servers":[],"error":null})"), true, {}},
        {"error sentence without servers", FakeReply::ok(R"({"error":"Connectors are off here"})"), false,
         QStringLiteral("Connectors are off here")},
        {"server error, not JSON", FakeReply::withStatus(500, "<html>oops</html>"), false,
         QStringLiteral("Couldn't load")},
        {"403 with a sentence", FakeReply::withStatus(403, R"({"error":"Not yours"})"), false,
         QStringLiteral("Not yours")},
        {"201 with a list", FakeReply::withStatus(201, R"({"servers":[]})"), false,
         QStringLiteral("Couldn't load")},
        {"dropped", FakeReply::failing(FakeReply::Fault::drop), false, QStringLiteral("Couldn't load")},
    };
    for (const auto& c : cases) {
        m_server.reply("GET", "/connectors", c.reply);
        const ListOutcome outcome = list(base());
        EXPECT_EQ(outcome.ok(), c.ok) << c.name;
        EXPECT_EQ(outcome.failure, c.failure) << c.name;
        // The value may be read only on success. A null "error" and a missing one both end up as
        // no error.
        if (outcome.ok()) {
            EXPECT_FALSE(outcome.value->error) << c.name;
        }
    }
    // The missing address is reported through the callback like any other failure, whereas signIn
    // and health return false for it.
    EXPECT_EQ(list(noAddress()).failure, QStringLiteral("No home base"));

    const QList<FakeRequest> sent = m_server.requests("/connectors");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer tok"));
    // With an empty token the whole header must be absent, not sent as "Bearer " with nothing
    // after it. The outcome does not matter here.
    list(base(QString()));
    EXPECT_FALSE(m_server.requests("/connectors").last().header("Authorization"));
}

TEST_F(ConnectorRequestsTest, SignInSendsTheNameAsOneSegment)
{
    // The slash and the blank in the name are percent-encoded, since a bare slash would split the
    // name into two path segments. The body is not JSON, yet status 200 alone means success.
    m_server.reply("POST", "/connectors/team%2Fdocs%20v2/login", FakeReply::withStatus(200, "ignored"));
    m_server.reply("POST", "/connectors/slack/login",
                   FakeReply::withStatus(400, R"({"error":"Browser closed"})"));
    m_server.reply("POST", "/connectors/jira/login", FakeReply::withStatus(500, "no"));

    const struct
    {
        QString name;
        // No value means the sign-in worked; otherwise it holds the sentence to show.
        std::optional<QString> failure;
    } cases[] = {
        {QStringLiteral("team/docs v2"), std::nullopt},
        {QStringLiteral("slack"), QStringLiteral("Browser closed")},
        {QStringLiteral("jira"), QStringLiteral("Couldn't sign in jira")},
        {QStringLiteral(".."), QStringLiteral("Couldn't sign in ..")},
    };
    for (const auto& c : cases) {
        Captured<std::optional<QString>> got;
        // A true return promises a callback. That also holds for "..", which is a step up in a
        // path and not a usable segment: it fails through the callback without a request.
        ASSERT_TRUE(ConnectorRequests::signIn(base(), c.name, &m_context, got.callback()));
        ASSERT_TRUE(got.wait()) << c.name.toStdString();
        EXPECT_EQ(got.value(), c.failure) << c.name.toStdString();
    }
    const QList<FakeRequest> log = m_server.requests();
    ASSERT_EQ(log.size(), 3); // ".." never left the app
    EXPECT_EQ(log[0].target, QByteArray("/connectors/team%2Fdocs%20v2/login"));
    EXPECT_EQ(log[0].method, QByteArray("POST"));
    EXPECT_TRUE(log[0].body.isEmpty());

    Captured<std::optional<QString>> never;
    // Without an address the call is turned down by its return value, so this test waits for no
    // callback.
    EXPECT_FALSE(ConnectorRequests::signIn(noAddress(), QStringLiteral("x"), &m_context, never.callback()));
}

TEST_F(ConnectorRequestsTest, SwitchAsksForTheOppositeStateAndTakesOnlyANewList)
{
    // The reply to a switch is the complete new list, not just the changed entry.
    m_server.reply("POST", "/connectors/github",
                   FakeReply::ok(R"({"servers":[{"name":"github","enabled":false,"detail":""}]})"));
    m_server.reply("POST", "/connectors/slack", FakeReply::withStatus(204));
    m_server.reply("POST", "/connectors/jira", FakeReply::withStatus(409, R"({"error":"Busy"})"));

    // The 204 fails because it brings no list, although its status is a success. For the 409 the
    // server's "Busy" is not passed on; the failure is "Couldn't change jira".
    const struct
    {
        Connector connector;
        bool ok;
    } cases[] = {
        {{QStringLiteral("github"), true, {}}, true},
        {{QStringLiteral("slack"), false, {}}, false},
        {{QStringLiteral("jira"), true, {}}, false},
    };
    for (const auto& c : cases) {
        Captured<ListOutcome> got;
        ASSERT_TRUE(ConnectorRequests::toggle(base(), c.connector, &m_context, got.callback()));
        ASSERT_TRUE(got.wait());
        EXPECT_EQ(got->ok(), c.ok) << c.connector.name.toStdString();
        if (!c.ok) {
            EXPECT_EQ(got->failure, QStringLiteral("Couldn't change ") + c.connector.name);
        }
    }
    const QList<FakeRequest> log = m_server.requests();
    ASSERT_EQ(log.size(), 3);
    // The body carries the wanted state, the opposite of the connector passed in: github was on,
    // so false is sent; slack was off, so true is sent.
    EXPECT_EQ(log[0].body, QByteArray(R"({"enabled":false})"));
    EXPECT_EQ(log[1].body, QByteArray(R"({"enabled":true})"));
    EXPECT_EQ(log[0].header("Content-Type"), QByteArray("application/json"));
}

TEST_F(ConnectorRequestsTest, HealthIsSilentOnFailure)
{
    m_server.reply(
        "GET", "/connectors/health",
        FakeReply::ok(R"({"connected":1,"failing":1,"servers":[{"name":"a","ok":false,"why":""}]})"));
    Captured<std::optional<ConnectorHealth>> got;
    ASSERT_TRUE(ConnectorRequests::health(base(), true, &m_context, got.callback()));
    ASSERT_TRUE(got.wait());
    ASSERT_TRUE(got.value());
    EXPECT_EQ(got.value()->failing, 1);
    EXPECT_EQ(m_server.requests("/connectors/health").last().target,
              QByteArray("/connectors/health?fresh=1"));

    // Status 200, but the entry lacks "why", so the body cannot be decoded and the result is
    // empty.
    m_server.reply("GET", "/connectors/health",
                   FakeReply::ok(R"({"connected":1,"failing":0,"servers":[{"name":"a","ok":true}]})"));
    // Clears the first result; otherwise the next wait could be satisfied by the old value.
    got.reset();
    ASSERT_TRUE(ConnectorRequests::health(base(), false, &m_context, got.callback()));
    ASSERT_TRUE(got.wait());
    EXPECT_FALSE(got.value());
    EXPECT_EQ(m_server.requests("/connectors/health").last().target, QByteArray("/connectors/health"));
    EXPECT_FALSE(ConnectorRequests::health(noAddress(), false, &m_context, got.callback()));
}
