// The sessions sidebar as the running app has it: the root of the main window's navigation stack.
#include "app/ContentViewWidget.h"
#include "app/MacCommands.h"
#include "app/MacRootModel.h"
#include "app/MacRootView.h"
#include "app/MainWindow.h"
#include "app/PageHost.h"
#include "core/HomeBaseStore.h"
#include "main/ContentView.h"
#include "platform/KeyValueStore.h"
#include "sidebar/SessionListItemModel.h"
#include "sidebar/SessionListModel.h"
#include "sidebar/SessionListView.h"
#include "ui/PlaceholderPage.h"
#include "sidebar/SidebarSearchField.h"
#include "support/ArtefactFolder.h"
#include "support/BaseListEnvironment.h"
#include "support/FakeHomeBase.h"
#include "support/Wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

Session sidebarChat(const QString& baseId, const QString& remoteId, const QString& title)
{
    Session s;
    s.baseId = baseId;
    s.remoteId = remoteId;
    s.title = title;
    s.path = QStringLiteral("/home/ada/src/app");
    return s;
}

class SessionsSidebarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MacCommands::shared().setSectionLabels({});
        HomeBase studio;
        studio.id = QStringLiteral("m");
        studio.name = QStringLiteral("Studio");
        studio.host = QStringLiteral("127.0.0.1");
        studio.port = QStringLiteral("1");
        HomeBaseStore::saveOtherMachines({studio});
        m_window = std::make_unique<MainWindow>(MacCommands::shared(), nullptr);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QCoreApplication::processEvents();
        m_root = m_window->findChild<MacRootView*>();
        ASSERT_TRUE(m_root);
        view().model().reloadBases();
        // No base offers Mission Control: the chat list is the Agents screen.
        m_root->model().select(MissionSection::agents);
    }

    ContentView& view() const { return m_root->content(); }
    ContentViewWidget& content() const { return *m_root->contentWidget(); }
    SessionListView* sidebar() const { return qobject_cast<SessionListView*>(content().pageHost()->root()); }
    QModelIndex at(const QStringList& path) const
    {
        QModelIndex index;
        for (const QString& id : path)
            index = sidebar()->items()->find(id, index);
        return index;
    }

    BaseListEnvironment m_env;
    std::unique_ptr<MainWindow> m_window;
    MacRootView* m_root = nullptr;
};

} // namespace

TEST_F(SessionsSidebarTest, TheChatListIsTheRootAndOpensChats)
{
    ASSERT_EQ(view().rootKind(), ContentView::RootKind::sessionsSidebar);
    QPointer<SessionListView> list = sidebar();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->objectName(), QStringLiteral("SessionsSidebar"));
    EXPECT_EQ(content().currentPage(), list.data());

    view().model().setSessions(
        {sidebarChat("m", "1", "Fix the build"), sidebarChat("m", "2", "Write the notes")});
    const QModelIndex first = at({"base:m", "chat:m/1"});
    ASSERT_TRUE(first.isValid());
    EXPECT_TRUE(m_window->grab().save(artefactFolder() + QStringLiteral("/main-window-chats.png")));
    list->list()->scrollTo(first);
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, list->list()->visualRect(first).center());
    EXPECT_EQ(view().navigation().path(), (QList<Route>{Route::chat(QStringLiteral("m/1"))}));
    EXPECT_NE(content().currentPage(), list.data());
    EXPECT_EQ(content().currentPage()->windowTitle(), QStringLiteral("Fix the build"));

    // Back again: the same list, with its search text, open groups and rows.
    list->model().setQuery(QStringLiteral("notes"));
    content().backButton()->click();
    EXPECT_EQ(content().currentPage(), list.data());
    EXPECT_EQ(list->searchField()->text(), QStringLiteral("notes"));

    // Another screen of the window's sidebar has nothing to show without a base, and says so; back
    // on Agents, the chat list is there again.
    m_root->model().select(MissionSection::vault);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sidebar());
    auto* why = qobject_cast<PlaceholderPage*>(content().currentPage());
    ASSERT_TRUE(why);
    EXPECT_EQ(why->title(), QStringLiteral("Vault"));
    EXPECT_EQ(why->detail(), ContentView::missionUnavailableText());
    m_root->model().select(MissionSection::agents);
    QCoreApplication::processEvents();
    ASSERT_TRUE(sidebar());
    EXPECT_EQ(content().currentPage(), sidebar());
}

TEST_F(SessionsSidebarTest, TheSearchCommandFocusesTheSearchField)
{
    view().model().setSessions({sidebarChat("m", "1", "Fix the build")});
    SessionListView* list = sidebar();
    ASSERT_TRUE(list && list->searchField());
    list->list()->setFocus();
    MacCommands::shared().send(MacCommands::Action::of(MacCommands::Action::Kind::search));
    m_env.clock->advance(MacRootModel::kFocusSearchDelay);
    EXPECT_TRUE(list->searchField()->field()->hasFocus());
}

TEST_F(SessionsSidebarTest, MissionControlTakesTheRootAndANewListStartsClosed)
{
    view().model().setSessions({sidebarChat("m", "1", "Fix the build")});
    QPointer<SessionListView> list = sidebar();
    list->model().setOpen(*list->items()->row(at({"base:m", "all:m"})), true);
    KeyValueStore::standard().setValue(QStringLiteral("missionSource"), QStringLiteral("phone"));
    QCoreApplication::processEvents();
    EXPECT_EQ(view().rootKind(), ContentView::RootKind::missionControl);
    EXPECT_FALSE(sidebar());
    KeyValueStore::standard().remove(QStringLiteral("missionSource"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(sidebar());
    EXPECT_FALSE(sidebar()->items()->row(at({"base:m", "all:m"}))->open);
}

// A program that times the launch is told once, right after the paint in which the list first shows
// chats of a base that answered; chats kept from before, of a base that has not answered, do not
// count.
TEST_F(SessionsSidebarTest, TellsOnceWhenTheListFirstShowsChatsOfABaseThatAnswered)
{
    FakeHomeBase server;
    HomeBase studio;
    studio.id = QStringLiteral("m");
    studio.name = QStringLiteral("Studio");
    studio.host = QStringLiteral("127.0.0.1");
    studio.port = QString::number(server.port());
    HomeBaseStore::saveOtherMachines({studio});
    view().model().reloadBases();
    int told = 0;
    SessionListView::whenBaseChatsFirstShown([&told] { ++told; });
    const auto forget = qScopeGuard([] { SessionListView::whenBaseChatsFirstShown({}); });
    const auto paint = [this] {
        sidebar()->list()->viewport()->repaint();
        QCoreApplication::processEvents();
    };

    view().model().setSessions({sidebarChat("m", "1", "Fix the build")});
    ASSERT_TRUE(sidebar());
    paint();
    EXPECT_EQ(told, 0) << "the base has not answered";

    server.reply("GET", "/sessions",
                 FakeReply::ok(R"({"sessions":[{"id":"1","kind":"claude","title":"Fix the build"}]})"));
    server.setDefaultReply(FakeReply::ok("{}"));
    bool refreshed = false;
    view().model().refresh(true, false, [&refreshed] { refreshed = true; });
    ASSERT_TRUE(waitUntil([&refreshed] { return refreshed; }));
    ASSERT_TRUE(view().model().reach().value(QStringLiteral("m")));
    paint();
    EXPECT_EQ(told, 1);
    paint();
    EXPECT_EQ(told, 1) << "once only";
}
