#include "app/PageHost.h"

#include "app/ContentViewWidget.h"
#include "app/MacCommands.h"
#include "app/MacRootModel.h"
#include "app/MacRootView.h"
#include "app/MainWindow.h"
#include "core/HomeBaseStore.h"
#include "main/ContentView.h"
#include "mission/ConnectorsSectionModel.h"
#include "mission/ConnectorsSectionView.h"
#include "mission/FeedProblemView.h"
#include "mission/MissionControlView.h"
#include "mission/MissionStore.h"
#include "mission/Vault.h"
#include "mission/sections/IngestSection.h"
#include "mission/sections/IngestSectionModel.h"
#include "mission/sections/RowListModel.h"
#include "mission/sections/RowListView.h"
#include "mission/sections/SearchSection.h"
#include "mission/sections/TodaySections.h"
#include "panes/TerminalScreenWidget.h"
#include "phone/PhoneVault.h"
#include "platform/KeyValueStore.h"
#include "platform/TerminalView.h"
#include "session/ChatTitleRow.h"
#include "session/SessionDetailView.h"
#include "support/ArtefactFolder.h"
#include "support/BaseListEnvironment.h"
#include "support/FakeHomeBase.h"
#include "support/FakeUrlOpener.h"
#include "support/Wait.h"
#include "ui/BlockText.h"
#include "ui/PlaceholderPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

Session hostChat(const QString& baseId, const QString& remoteId, const QString& title)
{
    Session s;
    s.baseId = baseId;
    s.remoteId = remoteId;
    s.title = title;
    return s;
}

HomeBase machine(const QString& id)
{
    HomeBase b;
    b.id = id;
    b.name = QStringLiteral("Studio");
    b.host = QStringLiteral("127.0.0.1");
    b.port = QStringLiteral("1");
    return b;
}

// A plain page's text, or the title a screen of its own gives the bar.
QString titleOf(QWidget* page)
{
    auto* placeholder = qobject_cast<PlaceholderPage*>(page);
    return placeholder ? placeholder->title() : page->windowTitle();
}

// The page host as the running app has it: inside the real main window's root view.
class PageHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MacCommands::shared().setSectionLabels({});
        m_window = std::make_unique<MainWindow>(MacCommands::shared(), nullptr);
        m_window->show();
        QCoreApplication::processEvents();
        m_root = m_window->findChild<MacRootView*>();
        ASSERT_TRUE(m_root);
    }

    ContentView& view() const { return m_root->content(); }
    ContentViewWidget& content() const { return *m_root->contentWidget(); }
    // What the bar names: its plain title, or the title row a chat screen brings along.
    QString barTitle() const
    {
        if (auto* screen = qobject_cast<SessionDetailView*>(content().currentPage()))
            return screen->titleRow()->titleButton()->text();
        return content().principalTitle();
    }
    PageHost& host() const { return *content().pageHost(); }

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    BaseListEnvironment m_env;
    std::unique_ptr<MainWindow> m_window;
    MacRootView* m_root = nullptr;
};

} // namespace

TEST_F(PageHostTest, APageLivesWhileItsRouteStaysOnThePath)
{
    const QString b1 = QStringLiteral("b/1"), b2 = QStringLiteral("b/2");
    view().model().setSessions(
        {hostChat(QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("First")),
         hostChat(QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("Second"))});
    view().navigation().setPath({Route::chat(b1)});
    ASSERT_EQ(host().pages().size(), 1);
    const QPointer<QWidget> first = host().pages().at(0);

    view().navigation().push(Route::chat(b2));
    ASSERT_EQ(host().pages().size(), 2);
    const QPointer<QWidget> second = host().pages().at(1);
    EXPECT_EQ(host().pages().at(0), first);
    EXPECT_EQ(content().currentPage(), second);
    EXPECT_EQ(barTitle(), QStringLiteral("Second"));

    // A refresh that lists the same chats, one renamed, keeps both pages and retitles in place.
    view().model().setSessions(
        {hostChat(QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("First, renamed")),
         hostChat(QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("Second"))});
    EXPECT_EQ(host().pages(), (QList<QWidget*>{first, second}));
    EXPECT_EQ(titleOf(first), QStringLiteral("First, renamed"));

    // The same routes in another order keep their pages, in the new order.
    view().navigation().setPath({Route::chat(b2), Route::chat(b1)});
    EXPECT_EQ(host().pages(), (QList<QWidget*>{second, first}));
    EXPECT_EQ(host().indexOf(second), 1);
    EXPECT_EQ(content().currentPage(), first);
    EXPECT_EQ(barTitle(), QStringLiteral("First, renamed"));

    // A new root (Mission Control on the phone-alone base) leaves the pages alone.
    KeyValueStore::standard().setValue(QStringLiteral("missionSource"), QStringLiteral("phone"));
    QCoreApplication::processEvents();
    ASSERT_EQ(view().rootKind(), ContentView::RootKind::missionControl);
    EXPECT_EQ(host().pages(), (QList<QWidget*>{second, first}));
    EXPECT_EQ(host().indexOf(host().root()), 0);

    // Popping deletes only the page whose route left.
    view().navigation().pop();
    flushDeletes();
    EXPECT_EQ(host().pages(), (QList<QWidget*>{second}));
    EXPECT_FALSE(first);
    EXPECT_EQ(content().currentPage(), second);

    view().navigation().setPath({});
    flushDeletes();
    EXPECT_FALSE(second);
    EXPECT_EQ(content().currentPage(), host().root());
    EXPECT_EQ(host().count(), 1);
}

TEST_F(PageHostTest, AGoneChatOrBaseShowsTheNotFoundTextInItsPlace)
{
    HomeBaseStore::saveOtherMachines({machine(QStringLiteral("m"))});
    view().model().reloadBases();
    TerminalRef shell;
    shell.baseId = QStringLiteral("m");
    shell.id = QStringLiteral("t");
    shell.title = QStringLiteral("zsh t");
    view().model().setSessions(
        {hostChat(QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("Fix the build"))});
    view().navigation().setPath({Route::chat(QStringLiteral("m/1")), Route::shell(shell)});
    ASSERT_EQ(host().pages().size(), 2);
    const QPointer<QWidget> chatPage = host().pages().at(0);
    const QPointer<QWidget> shellPage = host().pages().at(1);
    EXPECT_EQ(titleOf(chatPage), QStringLiteral("Fix the build"));
    EXPECT_EQ(shellPage->windowTitle(), QStringLiteral("zsh t"));

    // The chat leaves the list: its page gives way to the "not found" text; the shell's stays.
    view().model().setSessions({});
    flushDeletes();
    EXPECT_FALSE(chatPage);
    ASSERT_EQ(host().pages().size(), 2);
    EXPECT_EQ(titleOf(host().pages().at(0)), QStringLiteral("Session not found"));
    EXPECT_EQ(host().indexOf(host().pages().at(0)), 1);
    EXPECT_EQ(host().pages().at(1), shellPage);
    EXPECT_EQ(view().navigation().path().size(), 2);

    // It comes back: its screen comes back with it.
    view().model().setSessions(
        {hostChat(QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("Fix the build"))});
    EXPECT_EQ(titleOf(host().pages().at(0)), QStringLiteral("Fix the build"));
    const QPointer<QWidget> chatAgain = host().pages().at(0);

    // The shell's base goes: the shell's page shows the base's "not found" text, on top.
    HomeBaseStore::saveOtherMachines({});
    view().model().reloadBases();
    flushDeletes();
    EXPECT_FALSE(shellPage);
    ASSERT_EQ(host().pages().size(), 2);
    EXPECT_EQ(host().pages().at(0), chatAgain);
    EXPECT_EQ(titleOf(host().pages().at(1)), QStringLiteral("Home base not found"));
    EXPECT_EQ(content().currentPage(), host().pages().at(1));
    EXPECT_EQ(content().principalTitle(), QStringLiteral("Home base not found"));
}

// Mission Control's Connectors row in the sidebar opens the connectors section over Mission
// Control's base, which lists that base's connectors; another row takes it away again.
TEST_F(PageHostTest, TheConnectorsRowShowsTheBasesConnectors)
{
    FakeHomeBase server;
    server.reply("GET", "/connectors",
                 FakeReply::ok(R"({"servers":[{"name":"github","enabled":true,"detail":""},)"
                               R"({"name":"linear","enabled":false,"detail":""}]})"));
    HomeBase base = machine(QStringLiteral("m"));
    base.port = QString::number(server.port());
    HomeBaseStore::saveOtherMachines({base});
    view().model().reloadBases();
    KeyValueStore::standard().setValue(QStringLiteral("missionSource"), QStringLiteral("base:m"));
    QCoreApplication::processEvents();
    ASSERT_EQ(view().rootKind(), ContentView::RootKind::missionControl);

    QListWidget* list = m_root->list();
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toInt() == int(MissionSection::connectors))
            list->setCurrentRow(row);
    }
    QCoreApplication::processEvents();
    auto* section = host().root()->findChild<ConnectorsSectionView*>();
    ASSERT_TRUE(section);
    EXPECT_EQ(content().currentPage(), host().root());
    EXPECT_EQ(section->model()->base().id, QStringLiteral("m"));
    // Shown, it asks the base for its list.
    ASSERT_TRUE(waitUntil([&] { return section->model()->servers().size() == 2; }));
    EXPECT_EQ(server.requests("/connectors").size(), 1);

    // The same screen switches to another section: the connectors go, the bar names the section.
    QPointer<QWidget> root = host().root();
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toInt() == int(MissionSection::vault))
            list->setCurrentRow(row);
    }
    QCoreApplication::processEvents();
    flushDeletes();
    EXPECT_EQ(host().root(), root.data());
    EXPECT_FALSE(host().root()->findChild<ConnectorsSectionView*>());
    EXPECT_EQ(content().principalTitle(), QStringLiteral("Vault"));
}

// Mission Control through the real main window: the base's feed shows, the sidebar gets the
// badges, a link to a screen switches the section, and a pushed chat stops the screen's store.
TEST_F(PageHostTest, MissionControlShowsTheBasesFeedInTheWindow)
{
    FakeHomeBase server;
    server.reply(
        "GET", "/mission",
        FakeReply::ok(QByteArray(
            R"({"version":1,"at":1,"counts":{"emailUnread":0,"emailRows":1,)"
            R"("textUnread":0,"textRows":0},"today":{"calendar":[],"due":[],"ingest":{"total":4,"rows":[]},"next":[]},)"
            R"("email":[{"id":"r1","source":"Gmail","title":"Hi","when":"9:00","text":"x","buttons":[]}],"messages":[],)"
            R"("calendar":{"upcoming":[],"calendars":[],"synced":""},"projects":{"cards":[],"done":[]},)"
            R"("areas":{"cards":[],"done":[]},"mocs":[],"skills":[],"archives":[],"ingestLog":[],"freshness":{}})")));
    HomeBase base = machine(QStringLiteral("m"));
    base.port = QString::number(server.port());
    HomeBaseStore::saveOtherMachines({base});
    view().model().reloadBases();
    KeyValueStore::standard().setValue(QStringLiteral("missionSource"), QStringLiteral("base:m"));
    KeyValueStore::standard().setValue(QStringLiteral("emailSource"), QStringLiteral("base:m"));
    QCoreApplication::processEvents();
    auto* mission = qobject_cast<MissionControlView*>(host().root());
    ASSERT_TRUE(mission);
    ASSERT_TRUE(
        waitUntil([mission] { return mission->contentKind() == MissionControlModel::Content::section; }));
    EXPECT_EQ(content().principalTitle(), QStringLiteral("Today"));
    ASSERT_TRUE(waitUntil([this] { return m_root->model().badge(MissionSection::email) == 1; }));
    EXPECT_EQ(m_root->model().badge(MissionSection::ingest), 4);

    view().openURL(QStringLiteral("tarnvales://screen/skills"));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_root->model().selection(), MissionSection::skills);
    EXPECT_EQ(content().principalTitle(), QStringLiteral("Skills"));

    // A chat pushed on top hides the screen: its store stops and its socket closes.
    EXPECT_FALSE(mission->model().store().stopped());
    view().navigation().setPath({Route::chat(QStringLiteral("m/1"))});
    QCoreApplication::processEvents();
    EXPECT_TRUE(mission->model().store().stopped());
    view().navigation().setPath({});
    QCoreApplication::processEvents();
    EXPECT_FALSE(mission->model().store().stopped());
}

// The sections of Mission Control draw the feed in the real window: Today's due rows open their note
// in Obsidian, Ingest lists the capture folder under its count, and the Search command focuses the
// Vault screen's search field.
TEST_F(PageHostTest, MissionControlSectionsShowTheFeedInTheWindow)
{
    FakeUrlOpener opener;
    UrlOpener::setShared(&opener);
    FakeHomeBase server;
    server.reply(
        "GET", "/mission",
        FakeReply::ok(QByteArray(
            R"({"version":1,"at":1,"counts":{"emailUnread":0,"emailRows":0,"textUnread":0,"textRows":0},)"
            R"("today":{"calendar":[{"time":"9:30","title":"Standup","location":"","calendar":"Work"}],)"
            R"("due":[{"path":"2 Areas/Home.md","line":3,"raw":"- [ ] Bins","mark":" ","text":"Bins",)"
            R"("due":"today","file":"Home","overdue":false}],)"
            R"("ingest":{"total":5,"rows":[{"name":"Idea","path":"0 Ingest/Idea.md","kind":"note","age":"1h","gist":""}]},)"
            R"("next":[]},"email":[],"messages":[],"calendar":{"upcoming":[],"calendars":[],"synced":""},)"
            R"("projects":{"cards":[],"done":[]},"areas":{"cards":[],"done":[]},"mocs":[],"skills":[],)"
            R"("archives":[],"ingestLog":[],"freshness":{}})")));
    HomeBase base = machine(QStringLiteral("m"));
    base.port = QString::number(server.port());
    HomeBaseStore::saveOtherMachines({base});
    view().model().reloadBases();
    KeyValueStore::standard().setValue(QStringLiteral("missionSource"), QStringLiteral("base:m"));
    QCoreApplication::processEvents();
    auto* mission = qobject_cast<MissionControlView*>(host().root());
    ASSERT_TRUE(mission);
    ASSERT_TRUE(
        waitUntil([mission] { return mission->contentKind() == MissionControlModel::Content::section; }));
    auto* today = mission->contentWidget()->findChild<TodaySections*>();
    ASSERT_TRUE(today);
    ASSERT_EQ(today->due()->rows().rowCount(), 1);
    QTest::mouseClick(today->due()->viewport(), Qt::LeftButton, {}, today->due()->entryRect(0).center());
    ASSERT_EQ(opener.opened().size(), 1);
    EXPECT_EQ(opener.opened().first().toString(QUrl::FullyEncoded),
              QStringLiteral("obsidian://open?vault=second_brain&file=2%20Areas%2FHome"));

    view().openURL(QStringLiteral("tarnvales://screen/ingest"));
    QCoreApplication::processEvents();
    auto* ingest = mission->contentWidget()->findChild<IngestSection*>();
    ASSERT_TRUE(ingest);
    EXPECT_EQ(ingest->model().header(), QStringLiteral("Ingest (5)"));
    EXPECT_EQ(ingest->list()->rows().rowCount(), 1);
    {
        // The whole window as its user sees it.
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_window->grab().save(artefactFolder() + QStringLiteral("/main-window-ingest.png")));
    }

    // The Search command (the menu's, here sent straight) lands in the Vault screen's field.
    m_window->activateWindow();
    QApplication::setActiveWindow(m_window.get());
    view().openURL(QStringLiteral("tarnvales://screen/vault"));
    QCoreApplication::processEvents();
    auto* search = mission->contentWidget()->findChild<SearchSection*>();
    ASSERT_TRUE(search);
    EXPECT_FALSE(search->field()->hasFocus());
    MacCommands::shared().sendFocusSearch();
    ASSERT_TRUE(waitUntil([search] { return search->field()->hasFocus(); }, 2000));
    UrlOpener::setShared(nullptr);
}

// A shell route shows the terminal screen: it connects while on top, its title and status word stand
// in the window's bar, it keeps its terminal (and closes its socket) while covered, and a shell that ends
// leaves the list while its page stays.
TEST_F(PageHostTest, AShellRouteShowsItsTerminal)
{
    // Declared before the server, so they outlive the sockets' last signals.
    QList<QPointer<QWebSocket>> peers;
    QList<int> closeCodes;
    FakeHomeBase server;
    HomeBase base = machine(QStringLiteral("m"));
    base.port = QString::number(server.port());
    HomeBaseStore::saveOtherMachines({base});
    view().model().reloadBases();
    TerminalRef shell;
    shell.baseId = QStringLiteral("m");
    shell.id = QStringLiteral("t1");
    shell.title = QStringLiteral("zsh");
    view().model().setTerminals({shell});
    view().model().setSessions(
        {hostChat(QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("Fix the build"))});
    server.handleSocket("/terminals/t1", [&](QWebSocket* ws, const FakeRequest&) {
        peers.append(ws);
        QObject::connect(ws, &QWebSocket::disconnected, ws, [&, ws] { closeCodes.append(ws->closeCode()); });
    });

    view().navigation().push(Route::shell(shell));
    auto* page = qobject_cast<TerminalScreenWidget*>(content().currentPage());
    ASSERT_TRUE(page);
    const QPointer<TerminalScreenWidget> kept(page);
    EXPECT_EQ(page->windowTitle(), QStringLiteral("zsh"));
    ASSERT_TRUE(page->toolbar()->findChild<BlockText*>());
    EXPECT_EQ(page->toolbar()->findChild<BlockText*>()->text(), QStringLiteral("zsh"));
    QWidget* bar = content().findChild<QWidget*>(QStringLiteral("ContentViewBar"));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isAncestorOf(page->toolbar()));
    EXPECT_TRUE(page->statusLabel()->isVisible());
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("CONNECTING"));
    ASSERT_TRUE(waitUntil([&] { return peers.size() == 1; }));
    peers.first()->sendTextMessage(QStringLiteral(R"({"type":"out","data":"$ "})"));
    ASSERT_TRUE(waitUntil([&] { return page->statusLabel()->text().isEmpty(); }));

    // Covered by a chat: the socket closes, the word leaves the bar, the page and its terminal stay.
    view().navigation().push(Route::chat(QStringLiteral("m/1")));
    ASSERT_TRUE(waitUntil([&] { return closeCodes.size() == 1; }));
    EXPECT_EQ(closeCodes.first(), 1001);
    EXPECT_FALSE(page->toolbar()->isVisible());

    // Back on top: a new socket, the same terminal with what it showed.
    view().navigation().pop();
    flushDeletes();
    ASSERT_TRUE(kept);
    EXPECT_EQ(content().currentPage(), page);
    EXPECT_TRUE(page->toolbar()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return peers.size() == 2; }));
    EXPECT_EQ(page->terminal().engine().lineText(0), QStringLiteral("$"));

    // The shell ends: it leaves the list, its page stays with the word in the warning colour.
    peers.last()->sendTextMessage(QStringLiteral(R"({"type":"exit"})"));
    ASSERT_TRUE(waitUntil([&] { return page->statusLabel()->text() == u"ENDED"; }));
    EXPECT_TRUE(view().model().terminals().isEmpty());
    EXPECT_EQ(content().currentPage(), page);
    EXPECT_EQ(page->terminal().engine().lineText(1), QStringLiteral("[shell ended]"));

    // Leaving the shell deletes its page; the status word goes with it.
    const QPointer<QLabel> word(page->statusLabel());
    view().navigation().pop();
    flushDeletes();
    EXPECT_FALSE(kept);
    EXPECT_FALSE(word);
    EXPECT_EQ(content().currentPage(), host().root());

    // A window that closes with a shell on top takes the bar and the page down in one go.
    view().navigation().push(Route::shell(shell));
    ASSERT_TRUE(qobject_cast<TerminalScreenWidget*>(content().currentPage()));
    m_window.reset();
}

// With no home base, Mission Control reads the vault on this computer: the real vault, the sample
// one the problem block offers, its due and next rows on the Today screen.
TEST_F(PageHostTest, MissionControlFallsBackToTheSampleVaultOnThisComputer)
{
    PhoneVault::install();
    KeyValueStore::standard().setValue(QStringLiteral("missionSource"), QStringLiteral("phone"));
    QCoreApplication::processEvents();
    auto* mission = qobject_cast<MissionControlView*>(host().root());
    ASSERT_TRUE(mission);
    ASSERT_TRUE(
        waitUntil([mission] { return mission->contentKind() == MissionControlModel::Content::problem; }));
    auto* problem = mission->contentWidget()->findChild<FeedProblemView*>();
    ASSERT_TRUE(problem);
    problem->sampleButton()->click();
    ASSERT_TRUE(
        waitUntil([mission] { return mission->contentKind() == MissionControlModel::Content::section; }));
    EXPECT_TRUE(mission->model().store().offline());
    EXPECT_TRUE(QFileInfo::exists(QDir::homePath() +
                                  QStringLiteral("/Documents/Sample Vault/.tarnvale/config.json")));

    // The feed the screen shows is the sample's: two due rows (today, and one day overdue; not the
    // one due in two days) and the next action of each of its five project and area notes.
    const std::optional<Mission>& feed = mission->model().store().mission();
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->today.due.size(), 2);
    EXPECT_EQ(feed->today.due[0].text, QStringLiteral("Buy two pairs of race socks"));
    EXPECT_TRUE(feed->today.due[0].overdue);
    EXPECT_EQ(feed->today.due[1].text, QStringLiteral("Get a second quote for the countertop"));
    EXPECT_EQ(feed->today.next.size(), 5);
    EXPECT_EQ(mission->model().store().notice(),
              QStringLiteral("From the vault on this computer: 5 next, 2 due. Home base not reached yet."));

    EXPECT_TRUE(m_window->grab().save(artefactFolder() + QStringLiteral("/mission-sample-vault.png")));
    Vault::setShared(nullptr);
}
