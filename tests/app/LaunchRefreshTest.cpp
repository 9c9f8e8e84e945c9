#include "app/HomeBaseStatus.h"
#include "app/MacRootModel.h"
#include "app/MacRootView.h"

#include "main/ContentModel.h"
#include "main/ContentView.h"
#include "main/NavigationStack.h"
#include "main/Route.h"
#include "mission/ConnectorHealthStore.h"
#include "platform/AppPaths.h"
#include "platform/KeyValueStore.h"
#include "support/BaseListEnvironment.h"
#include "support/FakeHomeBase.h"
#include "support/FakeProcessLauncher.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

void writeLaunchFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const QByteArray kLaunchAbout =
    R"({"name":"Desk","features":{"mission":true,"grok":false,"browser":false,"usage":true},"models":[]})";
const QByteArray kLaunchSessions = R"({"sessions":[{"id":"s1","kind":"claude","title":"Plans"}]})";

} // namespace

// At launch the built-in server listens a moment after the window is up. Its chats show as soon as it
// first answers, not at the window's next 5-s tick, and Mission Control's Today takes the window's
// first row with that answer, unless the user has gone somewhere meanwhile.
TEST(LaunchRefresh, ThisComputersChatsShowWithTheServersFirstAnswerAndTodayOnlyIfTheUserWentNowhere)
{
    for (const bool userNavigated : {false, true}) {
        SCOPED_TRACE(userNavigated ? "the user went somewhere first" : "the user went nowhere");
        BaseListEnvironment env;
        FakeProcessLauncher launcher;
        ProcessLauncher::setShared(&launcher);
        // A bundle, so that the app launches its server (a fake child).
        const QString bin = env.home.path() + QStringLiteral("/app/bin");
        writeLaunchFile(bin + QStringLiteral("/node"), "#!/bin/sh\n");
        QFile::setPermissions(bin + QStringLiteral("/node"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        writeLaunchFile(env.home.path() + QStringLiteral("/app/share/dunmere/homebase/src/index.js"), "");
        AppPaths::setExecutableDirForTesting(bin);
        const auto restore = qScopeGuard([] {
            ProcessLauncher::setShared(nullptr);
            AppPaths::setExecutableDirForTesting(QString());
        });
        FakeHomeBase server;
        KeyValueStore::standard().setValue(QStringLiteral("port"), qint64(server.port()));
        KeyValueStore::standard().setValue(QStringLiteral("vaultPath"), QStringLiteral("/notes"));
        // Not listening yet: every request fails.
        server.setDefaultReply(FakeReply::failing(FakeReply::Fault::drop));

        HomeBaseStatus status;
        ConnectorHealthStore health;
        MacRootModel model(MacCommands::shared(), health);
        MacRootView view(model);
        view.followHomeBase(status);
        ContentModel& content = view.content().model();
        view.content().start();
        env.clock->runDue();
        ASSERT_TRUE(waitUntil([&] { return !status.lastProblem().value_or(QString()).isEmpty(); }));
        ASSERT_TRUE(
            waitUntil([&] { return content.reach().value(QStringLiteral("this-mac"), true) == false; }));
        EXPECT_EQ(model.selection(), MissionSection::agents);
        EXPECT_EQ(view.content().rootKind(), ContentView::RootKind::sessionsSidebar);
        if (userNavigated) {
            view.content().navigation().setPath({Route::chat(QStringLiteral("this-mac/s1"))});
            view.content().navigation().setPath({});
        }

        // The server comes up and listens.
        const qint64 launched = env.clock->nowMs();
        launcher.lastChild()->markStarted();
        server.reply("GET", "/about", FakeReply::ok(kLaunchAbout));
        server.reply("GET", "/sessions", FakeReply::ok(kLaunchSessions));
        server.setDefaultReply(FakeReply::ok("{}"));
        // Asked again a quarter of a second later, not five seconds.
        EXPECT_EQ(env.clock->msUntilNext(), 250);
        env.clock->advance(250ms);
        ASSERT_TRUE(waitUntil([&] { return status.reachable(); }));
        // The window does not wait for its tick: the chats are there with no more time passing.
        ASSERT_TRUE(waitUntil([&] { return content.sessions().size() == 1; }));
        EXPECT_EQ(content.sessions().first().title, QStringLiteral("Plans"));
        EXPECT_EQ(env.clock->nowMs() - launched, 250);
        ASSERT_TRUE(
            waitUntil([&] { return view.content().rootKind() == ContentView::RootKind::missionControl; }));
        EXPECT_EQ(model.selection(), userNavigated ? MissionSection::agents : MissionSection::today);

        // Further answers move nothing, and the status goes back to asking every 5 s.
        env.clock->advance(5s);
        QCoreApplication::processEvents();
        EXPECT_EQ(model.selection(), userNavigated ? MissionSection::agents : MissionSection::today);
        view.content().stop();
    }
}
