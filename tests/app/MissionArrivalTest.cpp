#include "app/ContentViewWidget.h"
#include "app/MacCommands.h"
#include "app/MacRootModel.h"
#include "app/MacRootView.h"
#include "app/MainWindow.h"
#include "app/PairedStudio.h"
#include "core/HomeBaseStore.h"
#include "main/ContentModel.h"
#include "main/ContentView.h"
#include "main/RefreshLoop.h"
#include "mission/MissionControlView.h"
#include "platform/KeyValueStore.h"
#include "support/BaseListEnvironment.h"
#include "support/FakeHomeBase.h"
#include "support/ScriptedDialogFacade.h"
#include "support/Wait.h"
#include "ui/PlaceholderPage.h"

#include "mission/MissionFakes.h"
#include "mission/MissionFixtures.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray aboutWith(bool mission)
{
    return QByteArray(R"({"name":"Studio","features":{"mission":)") + (mission ? "true" : "false") +
           R"(,"grok":false,"browser":false,"usage":true},"models":[]})";
}

} // namespace

// A paired home base that offers no Mission Control yet, in the real main window: the empty
// screens name the way to get it, and once the base offers it, the window's own polling shows it
// without a reload.
TEST(MissionArrivalTest, ABaseThatGainsMissionControlShowsItAtTheNextPass)
{
    BaseListEnvironment env;
    ScopedDeviceServices device;
    ScriptedDialogFacade dialogs;
    FakeHomeBase server;
    MacCommands::shared().setSectionLabels({});
    server.reply("GET", "/about", FakeReply::ok(aboutWith(false)));
    server.reply("GET", "/sessions", FakeReply::ok(R"({"sessions":[]})"));
    server.reply("GET", "/mission", FakeReply::ok(MissionFixtures::bytes(MissionFixtures::feed("main"))));
    server.reply("GET", "/connectors", FakeReply::ok(R"({"servers":[]})"));
    pairStudio(server.port());

    auto window = std::make_unique<MainWindow>(MacCommands::shared(), nullptr);
    window->resize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight);
    window->show();
    QApplication::setActiveWindow(window.get());
    flushEvents();
    auto* root = window->findChild<MacRootView*>();
    ASSERT_TRUE(root);
    ContentView& content = root->content();
    content.model().reloadBases();
    ASSERT_TRUE(waitUntil([&server] { return !server.requests("/about").isEmpty(); }));
    flushEvents();

    root->model().select(MissionSection::today);
    flushEvents();
    ASSERT_EQ(content.rootKind(), ContentView::RootKind::missionUnavailable);
    auto* page = qobject_cast<PlaceholderPage*>(root->contentWidget()->currentPage());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->detail().contains(QStringLiteral("Home Base \u2192 Set up this computer\u2026")))
        << page->detail().toStdString();
    EXPECT_FALSE(page->detail().contains(QStringLiteral("Choose sources")));

    // The window's first, full passes are over once the loop has ticked twice: from then on only
    // its light passes ask anything.
    RefreshLoop& loop = content.model().loop();
    ASSERT_TRUE(waitUntil([&] {
        if (loop.ticks() >= 2)
            return true;
        env.clock->advance(RefreshLoop::kInterval);
        return false;
    }));
    flushEvents();
    ASSERT_EQ(content.rootKind(), ContentView::RootKind::missionUnavailable);

    // The base gains Mission Control; the loop's passes find it, each 5 s on the manual clock
    // once the pass before has ended, with no reload.
    server.reply("GET", "/about", FakeReply::ok(aboutWith(true)));
    ASSERT_TRUE(waitUntil([&] {
        if (content.rootKind() == ContentView::RootKind::missionControl)
            return true;
        env.clock->advance(RefreshLoop::kInterval);
        return false;
    }));
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<MissionControlView*>(root->contentWidget()->currentPage()); }));
}
