#include "core/RouteState.h"

#include "core/RouteChoice.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto stateDirect = HomeBase::Route::direct;
constexpr auto stateRelay = HomeBase::Route::relay;
using Routes = QList<HomeBase::Route>;

HomeBase base(const char* host, std::optional<QString> relayHost, std::optional<QString> relayId,
              std::optional<QString> primary = std::nullopt, std::optional<bool> fallback = std::nullopt)
{
    HomeBase b;
    b.name = QStringLiteral("B");
    b.host = QString::fromUtf8(host);
    b.relay = std::move(relayHost);
    b.relayId = std::move(relayId);
    b.primary = std::move(primary);
    b.fallback = fallback;
    return b;
}

const QString kStateRelay = QStringLiteral("relay.example.com");
const QString kId = QStringLiteral("abcdefghijklmnop");

} // namespace

TEST(RouteChoice, CandidateRoutes)
{
    struct Case
    {
        const char* what;
        HomeBase base;
        Routes expected;
    };
    const Case cases[] = {
        {"local entry",
         base("127.0.0.1", std::nullopt, std::nullopt, QStringLiteral("direct"), false),
         {stateDirect}},
        {"paired, relay only", base("", kStateRelay, kId), {stateRelay}},
        {"relay and host, no primary", base("desk", kStateRelay, kId), {stateRelay, stateDirect}},
        {"relay and host, primary direct",
         base("desk", kStateRelay, kId, QStringLiteral("direct")),
         {stateDirect, stateRelay}},
        {"no fallback", base("desk", kStateRelay, kId, QStringLiteral("direct"), false), {stateDirect}},
        {"fallback true",
         base("desk", kStateRelay, kId, QStringLiteral("relay"), true),
         {stateRelay, stateDirect}},
        {"primary relay, no fallback, no relay",
         base("desk", std::nullopt, std::nullopt, QStringLiteral("relay"), false),
         {}},
        {"primary direct, no host", base("", kStateRelay, kId, QStringLiteral("direct")), {stateRelay}},
        {"blank host counts", base("  ", std::nullopt, std::nullopt), {stateDirect}},
        {"unknown primary",
         base("desk", kStateRelay, kId, QStringLiteral("Direct")),
         {stateRelay, stateDirect}},
        {"blank relay id", base("desk", kStateRelay, QStringLiteral("  ")), {stateDirect}},
        {"nothing at all", base("", std::nullopt, std::nullopt), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.base.routes(), c.expected) << c.what;
}

TEST(RouteChoice, RouteLabels)
{
    HomeBase b = base("desk.local", QStringLiteral("  relay.example.com:444\n"), kId);
    EXPECT_EQ(b.routeLabel(stateDirect), QStringLiteral("Direct \u00B7 desk.local:8788"));
    EXPECT_EQ(b.routeLabel(stateRelay), QStringLiteral("Relay \u00B7 relay.example.com:444"));
    b.port = QStringLiteral("9000");
    b.e2eKey = QStringLiteral("key");
    EXPECT_EQ(b.routeLabel(stateDirect), QStringLiteral("Direct \u00B7 desk.local:9000"));
    EXPECT_EQ(b.routeLabel(stateRelay),
              QStringLiteral("Relay \u00B7 relay.example.com:444 \u00B7 end-to-end"));
    b.e2eKey = QString();
    EXPECT_EQ(b.routeLabel(stateRelay), QStringLiteral("Relay \u00B7 relay.example.com:444"));

    const HomeBase none = base("", std::nullopt, QStringLiteral("id"));
    EXPECT_EQ(none.routeLabel(stateDirect), QStringLiteral("Direct \u00B7 no address"));
    EXPECT_EQ(none.routeLabel(stateRelay), QStringLiteral("Relay \u00B7 not set up"));
}

TEST(RouteState, ThrottleRule)
{
    ScopedManualScheduler clock;
    const QDateTime t0 = clock->now();
    const QString id = QStringLiteral("B");
    struct Case
    {
        const char* what;
        std::optional<qint64> successAgoMs;
        std::optional<HomeBase::Route> chosen;
        std::optional<qint64> primaryProbeAgoMs;
        Routes routes;
        bool skip;
    };
    const Case cases[] = {
        {"never probed", std::nullopt, std::nullopt, std::nullopt, {stateRelay, stateDirect}, false},
        {"fresh success on first", 19'999, stateRelay, std::nullopt, {stateRelay, stateDirect}, true},
        {"success 20 s old", 20'000, stateRelay, std::nullopt, {stateRelay, stateDirect}, false},
        {"no success time", std::nullopt, stateRelay, 0, {stateRelay, stateDirect}, false},
        {"chosen not a candidate", 1'000, stateRelay, 0, {stateDirect}, false},
        {"no chosen route", 1'000, std::nullopt, 0, {stateRelay, stateDirect}, false},
        {"second, first tried recently", 1'000, stateDirect, 59'999, {stateRelay, stateDirect}, true},
        {"second, first tried a minute ago", 1'000, stateDirect, 60'000, {stateRelay, stateDirect}, false},
        {"second, first never tried", 1'000, stateDirect, std::nullopt, {stateRelay, stateDirect}, false},
    };
    for (const Case& c : cases) {
        RouteState s;
        if (c.successAgoMs)
            s.lastSuccess.insert(id, t0.addMSecs(-*c.successAgoMs));
        if (c.chosen)
            s.chosen.insert(id, *c.chosen);
        if (c.primaryProbeAgoMs)
            s.lastPrimaryProbe.insert(id, t0.addMSecs(-*c.primaryProbeAgoMs));
        EXPECT_EQ(s.shouldSkipProbe(id, t0, c.routes), c.skip) << c.what;
        EXPECT_FALSE(s.shouldSkipProbe(QStringLiteral("other"), t0, c.routes)) << c.what;
    }
}

TEST(RouteState, RecordSuccessReportsOnlyChanges)
{
    ScopedManualScheduler clock;
    RouteState s;
    const QString id = QStringLiteral("B");
    EXPECT_TRUE(s.recordSuccess(id, stateRelay));
    EXPECT_EQ(s.lastSuccess.value(id), clock->now());
    clock->advance(5s);
    EXPECT_FALSE(s.recordSuccess(id, stateRelay));
    EXPECT_EQ(s.lastSuccess.value(id), clock->now());
    EXPECT_TRUE(s.recordSuccess(id, stateDirect));
    EXPECT_EQ(s.chosen.value(id), stateDirect);
}

TEST(RouteState, RememberedRouteDrivesAddresses)
{
    ScopedManualScheduler clock;
    HomeBase b = base("desk", kStateRelay, kId);
    EXPECT_EQ(b.route(), stateRelay);
    RouteState::locked()->recordSuccess(b.id, stateDirect);
    EXPECT_EQ(b.route(), stateDirect);
    EXPECT_EQ(b.url(QStringLiteral("/about"))->toString(), QStringLiteral("http://desk:8788/about"));
    // Settings that drop the remembered route fall back to the first candidate.
    b.host.clear();
    EXPECT_EQ(b.route(), stateRelay);
    // Forgetting the success time keeps the route itself.
    b.host = QStringLiteral("desk");
    RouteState::forgetSuccess(b.id);
    {
        const auto state = RouteState::locked();
        EXPECT_FALSE(state->lastSuccess.contains(b.id));
        EXPECT_EQ(state->chosen.value(b.id), stateDirect);
    }
    EXPECT_EQ(b.route(), stateDirect);
}

TEST(RouteState, RoutesChangedArrivesOnTheMainThreadFromAnyThread)
{
    QSignalSpy spy(&RouteChoice::shared(), &RouteChoice::routesChanged);
    RouteChoice::shared().postRoutesChanged();
    EXPECT_EQ(spy.count(), 1);

    QThread* receiverThread = nullptr;
    QObject receiver;
    QObject::connect(&RouteChoice::shared(), &RouteChoice::routesChanged, &receiver,
                     [&receiverThread] { receiverThread = QThread::currentThread(); });
    std::thread worker([] { RouteChoice::shared().postRoutesChanged(); });
    worker.join();
    EXPECT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(receiverThread, QCoreApplication::instance()->thread());
}

TEST(RouteState, LookupsFromManyThreadsWhileChoicesChange)
{
    ScopedManualScheduler clock;
    HomeBase b = base("desk", kStateRelay, kId);
    std::atomic<bool> sawNone = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&b, &sawNone, t] {
            for (int i = 0; i < 2000; ++i) {
                if (!b.route())
                    sawNone = true;
                if (i % 3 == 0)
                    RouteState::locked()->recordSuccess(b.id, (i + t) % 2 ? stateRelay : stateDirect);
                else if (i % 3 == 1)
                    RouteState::forgetSuccess(b.id);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(sawNone);
    EXPECT_TRUE(b.routes().contains(*b.route()));
}
