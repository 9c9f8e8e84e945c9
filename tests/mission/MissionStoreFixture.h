#pragma once

#include "mission/MissionAgents.h"
#include "mission/MissionJobs.h"
#include "mission/MissionMail.h"
#include "mission/MissionNotes.h"
#include "mission/MissionStore.h"

#include "MissionFakes.h"
#include "MissionFixtures.h"
#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>

// Three home bases on loopback ports, the device's services as fakes, a manual clock and a fresh
// home, then the feed and its request families.
class MissionStoreFixture : public ::testing::Test
{
protected:
    static HomeBase baseOn(const FakeHomeBase& server, const QString& id)
    {
        HomeBase b;
        b.id = id;
        b.name = id;
        b.host = QStringLiteral("127.0.0.1");
        b.port = QString::number(server.port());
        b.token = QStringLiteral("tok-") + id;
        return b;
    }
    static HomeBase unreachable(const QString& id)
    {
        HomeBase b;
        b.id = id;
        b.name = id;
        b.host = QStringLiteral("127.0.0.1");
        b.port = QString::number(FakeHomeBase::refusingPort());
        return b;
    }
    // Serves feed() of the tag on GET /mission.
    static void serveFeed(FakeHomeBase& server, const QString& tag)
    {
        server.reply("GET", "/mission", FakeReply::ok(MissionFixtures::bytes(MissionFixtures::feed(tag))));
    }
    static QString feedFrame(const QString& tag)
    {
        return QString::fromUtf8(
            Json::compact(QJsonObject{{"type", "mission"}, {"data", MissionFixtures::feed(tag)}}));
    }
    static QJsonObject bodyOf(const FakeRequest& request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }
    // Waits until the request log of path on server reaches count.
    static bool waitRequests(const FakeHomeBase& server, const QByteArray& path, qsizetype count)
    {
        return waitUntil([&] { return server.requests(path).size() >= count; });
    }
    static qsizetype upgrades(const FakeHomeBase& server)
    {
        qsizetype n = 0;
        for (const FakeRequest& r : server.requests("/mission"))
            n += r.upgrade ? 1 : 0;
        return n;
    }
    static qsizetype gets(const FakeHomeBase& server, const QByteArray& path = "/mission")
    {
        qsizetype n = 0;
        for (const FakeRequest& r : server.requests(path))
            n += r.upgrade ? 0 : 1;
        return n;
    }
    // Starts and waits for the first feed of the main base.
    void startWithFeed(const std::optional<HomeBase>& base,
                       const std::optional<HomeBase>& mail = std::nullopt,
                       const std::optional<HomeBase>& texts = std::nullopt)
    {
        store->start(base, mail, texts);
        ASSERT_TRUE(waitUntil([this] { return store->mission().has_value(); }));
    }
    // A as the main base, B reads mail, C reads texts; waits until A's feed is on show with the
    // mail and texts in it.
    void startThree()
    {
        serveFeed(a, QStringLiteral("main"));
        serveFeed(b, QStringLiteral("mail"));
        serveFeed(c, QStringLiteral("texts"));
        store->start(baseOn(a, QStringLiteral("A")), baseOn(b, QStringLiteral("B")),
                     baseOn(c, QStringLiteral("C")));
        ASSERT_TRUE(waitUntil([this] {
            return store->mission() && !store->mission()->email.isEmpty() &&
                   !store->mission()->messages.isEmpty();
        }));
    }
    // What an asynchronous operation of the store hands over in the end.
    template <typename T, typename Op> T result(Op op)
    {
        std::optional<T> got;
        op([&got](const T& value) { got = value; });
        EXPECT_TRUE(waitUntil([&got] { return got.has_value(); }));
        return got.value_or(T{});
    }
    // Runs an asynchronous operation of the store to its end.
    template <typename F> void runToEnd(F&& op)
    {
        bool done = false;
        op([&done] { done = true; });
        ASSERT_TRUE(waitUntil([&done] { return done; }));
    }

    TempHome home;
    ScopedManualScheduler clock;
    ScopedDeviceServices device;
    FakeHomeBase a;
    FakeHomeBase b;
    FakeHomeBase c;
    std::unique_ptr<MissionStore> store = std::make_unique<MissionStore>();
    std::unique_ptr<MissionJobs> jobs = std::make_unique<MissionJobs>(*store);
    std::unique_ptr<MissionMail> mail = std::make_unique<MissionMail>(*store, *jobs);
    std::unique_ptr<MissionAgents> agents = std::make_unique<MissionAgents>(*store);
    std::unique_ptr<MissionNotes> notes = std::make_unique<MissionNotes>(*store, *jobs);
};
