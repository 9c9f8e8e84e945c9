#pragma once

#include "../MissionFakes.h"
#include "../MissionFixtures.h"
#include "main/ShellBindings.h"
#include "mission/MissionControlModel.h"
#include "mission/MissionAgents.h"
#include "mission/MissionJobs.h"
#include "mission/MissionMail.h"
#include "mission/MissionNotes.h"
#include "mission/MissionStore.h"
#include "mission/sections/RowListModel.h"
#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/ScriptedDialogFacade.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

// The Mission Control screen's model over one fake Mac that serves a feed the test shapes, with the
// device's services as fakes, a scripted dialog facade and a manual clock. Agent chats the screen
// opens are recorded as "id|prompt".
class SectionFixture : public ::testing::Test
{
protected:
    static HomeBase baseOn(const FakeHomeBase& server)
    {
        HomeBase b;
        b.id = QStringLiteral("A");
        b.name = QStringLiteral("A");
        b.host = QStringLiteral("127.0.0.1");
        b.port = QString::number(server.port());
        return b;
    }
    static QJsonObject bodyOf(const FakeRequest& request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

    // The feed of every test: the fixtures' feed with parts replaced.
    QJsonObject feed = MissionFixtures::feed();

    void serve() { server.reply("GET", "/mission", FakeReply::ok(MissionFixtures::bytes(feed))); }
    // Makes the screen's model, shows it and waits for the feed.
    void start()
    {
        serve();
        server.reply("GET", "/connectors/health",
                     FakeReply::ok(R"({"connected":0,"failing":0,"servers":[]})"));
        model = std::make_unique<MissionControlModel>(baseOn(server), std::nullopt, std::nullopt, shell);
        QObject::connect(model.get(), &MissionControlModel::agentChatRequested, model.get(),
                         [this](const QString& id, const QString& prompt, const std::optional<HomeBase>&) {
                             agentChats.append(id + QLatin1Char('|') + prompt);
                         });
        model->appeared();
        ASSERT_TRUE(waitUntil([this] { return model->store().mission().has_value(); }));
    }
    // Serves the changed feed and waits until the store shows it.
    void reload()
    {
        serve();
        bool done = false;
        model->store().load([&done] { done = true; });
        ASSERT_TRUE(waitUntil([&done] { return done; }));
    }
    MissionStore& store() { return model->store(); }
    // Every change of these lists goes through the item model tester, for as long as they live.
    template <typename... Lists> static void checked(Lists&... lists)
    {
        (new QAbstractItemModelTester(&lists, QAbstractItemModelTester::FailureReportingMode::Fatal, &lists),
         ...);
    }
    MissionJobs& jobs() { return model->jobs(); }
    MissionMail& mail() { return model->mail(); }
    MissionAgents& agents() { return model->agents(); }
    MissionNotes& notes() { return model->notes(); }
    QList<FakeRequest> requests(const QByteArray& path) const { return server.requests(path); }
    bool waitRequests(const QByteArray& path, qsizetype count)
    {
        return waitUntil([&] { return server.requests(path).size() >= count; });
    }

    TempHome home;
    ScopedManualScheduler clock;
    ScopedDeviceServices device;
    ScriptedDialogFacade dialogs;
    FakeHomeBase server;
    ShellBindings shell;
    QStringList agentChats;
    std::unique_ptr<MissionControlModel> model;
};
