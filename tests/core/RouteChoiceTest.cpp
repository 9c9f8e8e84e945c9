#include "core/RouteChoice.h"

#include "core/HomeBase.h"
#include "core/RouteState.h"
#include "platform/HttpClient.h"
#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

constexpr auto choiceDirect = HomeBase::Route::direct;
constexpr auto choiceRelay = HomeBase::Route::relay;

const QString kRelayHost = QStringLiteral("relay.invalid");
const QString kRelayId = QStringLiteral("abcdefghijklmnop");

// Stands in for the relay, which only speaks TLS: answers every request to kRelayHost with a
// scripted status or error, the way the sealing layer hands answers back.
class RelayStand : public HttpInterceptor
{
public:
    std::optional<int> status = 200;
    NetError::Code error = NetError::Code::timedOut;
    QList<HttpRequest> seen;

    bool takesOver(const HttpRequest& request) const override { return request.url.host() == kRelayHost; }

    HttpCall send(HttpClient&, const HttpRequest& request, QObject* context, Callback done) override
    {
        seen.append(request);
        HttpResult result = status ? HttpResult(HttpResponse{*status, {}, {}, request.url, false})
                                   : HttpResult(NetError::make(error));
        QMetaObject::invokeMethod(
            context, [done, result] { done(result); }, Qt::QueuedConnection);
        return {};
    }
};

class RouteChoiceProbing : public ::testing::Test
{
protected:
    RouteChoiceProbing() { HttpClient::shared().addInterceptor(m_relay); }
    ~RouteChoiceProbing() override { HttpClient::shared().removeInterceptor(m_relay); }

    // A base whose direct route is the fake home base and whose relay route is the stand-in.
    HomeBase base(std::optional<QString> primary = std::nullopt) const
    {
        HomeBase b;
        b.name = QStringLiteral("Desk");
        b.host = QStringLiteral("127.0.0.1");
        b.port = QString::number(m_home.port());
        b.relay = kRelayHost;
        b.relayId = kRelayId;
        b.primary = std::move(primary);
        return b;
    }

    bool probe(const HomeBase& b, HomeBase::Route route)
    {
        Captured<bool> got;
        b.probe(route, &m_context, got.callback());
        EXPECT_TRUE(got.wait());
        return got.has() && got.value();
    }

    void pick(const HomeBase& b)
    {
        bool finished = false;
        b.pickRoute(&m_context, [&finished] { finished = true; });
        ASSERT_TRUE(waitUntil([&finished] { return finished; }));
    }

    qsizetype directProbes() const { return m_home.requests("/about").size(); }
    qsizetype relayProbes() const { return m_relay->seen.size(); }

    ScopedManualScheduler m_clock;
    FakeHomeBase m_home;
    std::shared_ptr<RelayStand> m_relay = std::make_shared<RelayStand>();
    QObject m_context;
};

} // namespace

TEST_F(RouteChoiceProbing, StatusDecidesReachability)
{
    const HomeBase b = base();
    const std::pair<int, bool> cases[] = {{200, true}, {204, true},  {401, true},  {404, true},
                                          {500, true}, {502, false}, {503, false}, {504, false}};
    for (const auto& [status, reachable] : cases) {
        m_home.reply("GET", "/about", FakeReply::withStatus(status));
        EXPECT_EQ(probe(b, choiceDirect), reachable) << status;
    }
}

TEST_F(RouteChoiceProbing, ProbeIsAGetOfAboutWithTheBearerTokenOnlyWhenSet)
{
    HomeBase b = base();
    m_home.reply("GET", "/about", FakeReply::ok("{}"));
    EXPECT_TRUE(probe(b, choiceDirect));
    ASSERT_EQ(m_home.requests().size(), 1);
    EXPECT_EQ(m_home.requests()[0].method, "GET");
    EXPECT_EQ(m_home.requests()[0].target, "/about");
    EXPECT_FALSE(m_home.requests()[0].header("Authorization"));

    b.token = QStringLiteral("tok-123");
    EXPECT_TRUE(probe(b, choiceDirect));
    ASSERT_EQ(m_home.requests().size(), 2);
    EXPECT_EQ(m_home.requests()[1].header("Authorization"), QByteArray("Bearer tok-123"));
}

TEST_F(RouteChoiceProbing, TransportFailuresAreUnreachable)
{
    HomeBase refused = base();
    refused.port = QString::number(FakeHomeBase::refusingPort());
    EXPECT_FALSE(probe(refused, choiceDirect));

    m_home.reply("GET", "/about", FakeReply::failing(FakeReply::Fault::drop));
    EXPECT_FALSE(probe(base(), choiceDirect));
    m_home.reply("GET", "/about", FakeReply::failing(FakeReply::Fault::close));
    EXPECT_FALSE(probe(base(), choiceDirect));

    // No address: nothing is sent at all.
    const qsizetype sent = directProbes();
    HomeBase noAddress = base();
    noAddress.host = QStringLiteral("bad host");
    EXPECT_FALSE(probe(noAddress, choiceDirect));
    EXPECT_EQ(directProbes(), sent);
}

TEST_F(RouteChoiceProbing, RelayProbeWaitsFourSecondsAndCountsATimeOutAsUnreachable)
{
    HomeBase b = base();
    b.token = QStringLiteral("tok");
    m_relay->status.reset();
    EXPECT_FALSE(probe(b, choiceRelay));
    ASSERT_EQ(relayProbes(), 1);
    const HttpRequest& sent = m_relay->seen[0];
    EXPECT_EQ(sent.url.toString(), QStringLiteral("https://relay.invalid/b/abcdefghijklmnop/about"));
    EXPECT_EQ(sent.effectiveMethod(), "GET");
    EXPECT_EQ(sent.timeout, 4000ms);
    EXPECT_EQ(sent.effectiveHeaders().value("Authorization"), QByteArray("Bearer tok"));

    m_relay->status = 404;
    EXPECT_TRUE(probe(b, choiceRelay));
}

TEST_F(RouteChoiceProbing, AConfirmedFirstRouteIsProbedAtMostEveryTwentySeconds)
{
    const HomeBase b = base(QStringLiteral("direct"));
    m_home.reply("GET", "/about", FakeReply::ok("{}"));
    QSignalSpy changed(&RouteChoice::shared(), &RouteChoice::routesChanged);

    pick(b);
    EXPECT_EQ(directProbes(), 1);
    EXPECT_EQ(relayProbes(), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(b.route(), choiceDirect);

    m_clock->advance(19s);
    pick(b);
    EXPECT_EQ(directProbes(), 1);

    m_clock->advance(1s);
    pick(b);
    EXPECT_EQ(directProbes(), 2);
    // Confirming the same route again is no change.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(RouteChoiceProbing, FallsBackToTheSecondRouteAndRetriesTheFirstLater)
{
    const HomeBase b = base(QStringLiteral("direct"));
    m_home.reply("GET", "/about", FakeReply::withStatus(503));
    QSignalSpy changed(&RouteChoice::shared(), &RouteChoice::routesChanged);

    pick(b);
    EXPECT_EQ(directProbes(), 1);
    EXPECT_EQ(relayProbes(), 1);
    EXPECT_EQ(b.route(), choiceRelay);
    EXPECT_EQ(changed.count(), 1);

    // Within 20 s of the success nothing is probed.
    m_clock->advance(10s);
    pick(b);
    EXPECT_EQ(directProbes(), 1);
    EXPECT_EQ(relayProbes(), 1);

    // Once the success is 20 s old, a pass starts again with the first candidate; now it answers.
    m_home.reply("GET", "/about", FakeReply::ok("{}"));
    m_clock->advance(10s);
    pick(b);
    EXPECT_EQ(directProbes(), 2);
    EXPECT_EQ(relayProbes(), 1);
    EXPECT_EQ(b.route(), choiceDirect);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(RouteChoiceProbing, WhenEveryRouteFailsTheOldChoiceStaysAndTheNextPassProbesAtOnce)
{
    const HomeBase b = base();
    pick(b);
    EXPECT_EQ(b.route(), choiceRelay);
    EXPECT_EQ(relayProbes(), 1);

    m_relay->status = 502;
    m_home.reply("GET", "/about", FakeReply::withStatus(504));
    RouteState::forgetSuccess(b.id);
    QSignalSpy changed(&RouteChoice::shared(), &RouteChoice::routesChanged);
    pick(b);
    EXPECT_EQ(relayProbes(), 2);
    EXPECT_EQ(directProbes(), 1);
    EXPECT_EQ(b.route(), choiceRelay);
    {
        const auto state = RouteState::locked();
        EXPECT_FALSE(state->lastSuccess.contains(b.id));
        EXPECT_EQ(state->chosen.value(b.id), choiceRelay);
    }

    pick(b);
    EXPECT_EQ(relayProbes(), 3);
    EXPECT_EQ(directProbes(), 2);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(RouteChoiceProbing, ForgettingASuccessMakesTheNextPassProbe)
{
    const HomeBase b = base(QStringLiteral("direct"));
    m_home.reply("GET", "/about", FakeReply::ok("{}"));
    pick(b);
    pick(b);
    EXPECT_EQ(directProbes(), 1);
    RouteState::forgetSuccess(b.id);
    pick(b);
    EXPECT_EQ(directProbes(), 2);
}

TEST_F(RouteChoiceProbing, ABaseWithoutCandidatesIsNeverProbed)
{
    HomeBase b = base(QStringLiteral("relay"));
    b.fallback = false;
    b.relay.reset();
    EXPECT_TRUE(b.routes().isEmpty());
    EXPECT_EQ(b.route(), std::nullopt);
    pick(b);
    EXPECT_EQ(directProbes(), 0);
    EXPECT_EQ(relayProbes(), 0);
    EXPECT_FALSE(RouteState::locked()->lastPrimaryProbe.contains(b.id));
}

TEST_F(RouteChoiceProbing, APassOutlivesItsCallerQuietly)
{
    const HomeBase b = base(QStringLiteral("direct"));
    m_home.reply("GET", "/about", FakeReply::ok("{}"));
    bool called = false;
    {
        QObject caller;
        b.pickRoute(&caller, [&called] { called = true; });
    }
    // The pass still records its result for everyone else; only the gone caller hears nothing.
    ASSERT_TRUE(waitUntil([&b] { return RouteState::locked()->lastSuccess.contains(b.id); }));
    EXPECT_FALSE(called);
    EXPECT_EQ(b.route(), choiceDirect);
}
