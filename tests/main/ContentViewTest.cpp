#include "main/ContentView.h"

#include "ContentViewFixture.h"

#include "core/HomeBaseStore.h"
#include "main/DeepLinkHandler.h"

#include "core/Drafts.h"
#include "main/RefreshLoop.h"
#include "main/ShellBindings.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/FakeWidgetCenter.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

Session viewChat(const QString& baseId, const QString& remoteId, const QString& title)
{
    Session s;
    s.baseId = baseId;
    s.remoteId = remoteId;
    s.title = title;
    return s;
}

TerminalRef shell(const QString& baseId, const QString& id)
{
    TerminalRef t;
    t.baseId = baseId;
    t.id = id;
    t.title = QStringLiteral("zsh ") + id;
    return t;
}

class ContentViewTest : public ContentViewFixture
{
};

} // namespace

TEST(RouteTest, ComparesByCaseThenPayload)
{
    const TerminalRef a = shell(QStringLiteral("b"), QStringLiteral("1"));
    TerminalRef renamed = a;
    renamed.title = QStringLiteral("other");
    struct Case
    {
        Route left, right;
        bool equal;
    } cases[] = {
        {Route::chat(QStringLiteral("k")), Route::chat(QStringLiteral("k")), true},
        {Route::chat(QStringLiteral("k")), Route::chat(QStringLiteral("j")), false},
        {Route::shell(a), Route::shell(a), true},
        {Route::shell(a), Route::shell(renamed), false},
        // A chat whose key happens to equal a shell's id is still another route.
        {Route::chat(QStringLiteral("1")), Route::shell(a), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal);
        if (c.equal) {
            EXPECT_EQ(qHash(c.left), qHash(c.right));
        }
    }
}

TEST_F(ContentViewTest, ChatOnPathAndChatOnScreenFollowThePath)
{
    auto view = makeView();
    const Route c = Route::chat(QStringLiteral("b/1"));
    const Route t = Route::shell(shell(QStringLiteral("b"), QStringLiteral("t")));
    struct Case
    {
        QList<Route> path;
        bool chatOnPath;
        std::optional<QString> onScreen;
    } cases[] = {
        {{}, false, std::nullopt},    {{c}, true, QStringLiteral("b/1")},
        {{c, t}, true, std::nullopt}, // a shell on top of a chat
        {{t}, false, std::nullopt},   {{t, c}, true, QStringLiteral("b/1")},
    };
    for (const Case& k : cases) {
        view->navigation().setPath(k.path);
        EXPECT_EQ(view->navigation().chatOnPath(), k.chatOnPath);
        EXPECT_EQ(view->navigation().chatOnScreen(), k.onScreen);
        // The refresh loop pauses exactly while a chat is on the path.
        EXPECT_EQ(view->model().loop().chatOnPath(), k.chatOnPath);
    }
}

TEST_F(ContentViewTest, DestinationsFindTheFirstChatAndTheShellsBase)
{
    m_bases = {baseAt(QStringLiteral("b"))};
    auto view = makeView();
    view->model().setSessions({viewChat(QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("First")),
                               viewChat(QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("Second"))});

    ContentView::Destination d = view->destination(Route::chat(QStringLiteral("b/1")));
    EXPECT_EQ(d.kind, ContentView::Destination::Kind::session);
    EXPECT_EQ(d.title(), QStringLiteral("First"));

    d = view->destination(Route::chat(QStringLiteral("b/2")));
    EXPECT_EQ(d.kind, ContentView::Destination::Kind::sessionNotFound);
    EXPECT_EQ(d.title(), QStringLiteral("Session not found"));

    d = view->destination(Route::shell(shell(QStringLiteral("b"), QStringLiteral("t"))));
    EXPECT_EQ(d.kind, ContentView::Destination::Kind::terminal);
    EXPECT_EQ(d.base->id, QStringLiteral("b"));
    EXPECT_EQ(d.title(), QStringLiteral("zsh t"));

    d = view->destination(Route::shell(shell(QStringLiteral("gone"), QStringLiteral("t"))));
    EXPECT_EQ(d.kind, ContentView::Destination::Kind::homeBaseNotFound);
    EXPECT_EQ(d.title(), QStringLiteral("Home base not found"));

    // Edits written back go to the first chat with the key, and are dropped once it is gone.
    Session edited = *view->destination(Route::chat(QStringLiteral("b/1"))).session;
    edited.title = QStringLiteral("Edited");
    EXPECT_TRUE(view->writeSession(QStringLiteral("b/1"), edited));
    EXPECT_EQ(view->model().sessions().at(0).title, QStringLiteral("Edited"));
    EXPECT_EQ(view->model().sessions().at(1).title, QStringLiteral("Second"));
    EXPECT_FALSE(view->writeSession(QStringLiteral("b/9"), edited));
}

TEST_F(ContentViewTest, SidebarSelectionAndSettingsFollowTheShell)
{
    ShellBindings shellState;
    auto view = makeView(&shellState);
    const QList<Route> path{Route::chat(QStringLiteral("b/1"))};
    view->navigation().setPath(path);

    shellState.setSelection(MissionSection::today); // already selected: nothing changes
    EXPECT_EQ(view->navigation().path(), path);
    shellState.setSelection(MissionSection::email);
    EXPECT_TRUE(view->navigation().path().isEmpty());

    shellState.setSettingsOpen(true);
    EXPECT_TRUE(view->sheets().showSettings());
    view->sheets().closeSettings();
    EXPECT_FALSE(view->sheets().showSettings());
    EXPECT_FALSE(shellState.settingsOpen());
    // The next settings command opens the sheet again.
    shellState.setSettingsOpen(true);
    EXPECT_TRUE(view->sheets().showSettings());
}

TEST_F(ContentViewTest, WithoutAShellOnlyTheSheetChanges)
{
    auto view = makeView();
    EXPECT_TRUE(view->showsMissionBar());
    view->sheets().setShowSettings(true);
    view->sheets().closeSettings();
    EXPECT_FALSE(view->sheets().showSettings());
}

TEST_F(ContentViewTest, NewChatFlowDependsOnTheNumberOfBases)
{
    auto none = makeView();
    none->pickers().startNewChat();
    EXPECT_EQ(
        none->sheets().addError(),
        QStringLiteral("Set up a home base (Home Base \u2192 Set up this computer\u2026) or keep a Claude "
                       "API key in the keyring first."));
    none->sheets().closeErrorAlert();
    EXPECT_EQ(none->sheets().addError(), std::nullopt);

    m_bases = {baseAt(QStringLiteral("a"))};
    auto one = makeView();
    one->pickers().startNewChat();
    EXPECT_FALSE(one->pickers().choosingBase());
    EXPECT_TRUE(one->pickers().choosingKind());
    EXPECT_EQ(one->pickers().pendingBase()->id, QStringLiteral("a"));
    // Closing the model picker leaves the pending base alone.
    one->pickers().closeModelPicker();
    EXPECT_FALSE(one->pickers().choosingKind());
    EXPECT_EQ(one->pickers().pendingBase()->id, QStringLiteral("a"));

    m_bases = {baseAt(QStringLiteral("a")), baseAt(QStringLiteral("b"))};
    auto two = makeView();
    two->pickers().startNewChat();
    EXPECT_TRUE(two->pickers().choosingBase());
    EXPECT_FALSE(two->pickers().choosingKind());
    two->pickers().chooseBase(m_bases.at(1));
    EXPECT_FALSE(two->pickers().choosingBase());
    EXPECT_EQ(two->pickers().pendingBase()->id, QStringLiteral("b"));
    m_clock->advance(349ms);
    EXPECT_FALSE(two->pickers().choosingKind());
    m_clock->advance(1ms);
    EXPECT_TRUE(two->pickers().choosingKind());
}

TEST_F(ContentViewTest, EachCloserClearsOnlyItsOwnState)
{
    auto view = makeView();
    view->pickers().setPendingAdd(
        NewChatPickers::PendingAdd{baseAt(QStringLiteral("a")), SessionKind::grok, std::nullopt});
    view->pickers().setPendingTerminal(baseAt(QStringLiteral("a")));
    view->model().setAddError(QStringLiteral("No."));

    view->pickers().closeChatFolderPicker();
    EXPECT_FALSE(view->pickers().pendingAdd());
    EXPECT_TRUE(view->pickers().pendingTerminal());
    view->pickers().closeTerminalFolderPicker();
    EXPECT_FALSE(view->pickers().pendingTerminal());
    EXPECT_EQ(view->sheets().addError(), QStringLiteral("No."));
}

TEST_F(ContentViewTest, ForgettingAShellKeepsItsRoute)
{
    auto view = makeView();
    const TerminalRef a = shell(QStringLiteral("b"), QStringLiteral("1"));
    const TerminalRef b = shell(QStringLiteral("b"), QStringLiteral("2"));
    view->model().setTerminals({a, b});
    view->navigation().setPath({Route::shell(a)});
    view->forgetTerminal(a);
    EXPECT_EQ(view->model().terminals(), QList<TerminalRef>{b});
    EXPECT_EQ(view->navigation().path(), QList<Route>{Route::shell(a)});
}

TEST_F(ContentViewTest, AgentHandOffQueuesFetchesThenOpens)
{
    FakeHomeBase server;
    QList<FakeHomeBase::Responder> held;
    server.handle("GET", "/sessions",
                  [&held](const FakeRequest&, FakeHomeBase::Responder r) { held.append(std::move(r)); });
    const HomeBase b = baseAt(QStringLiteral("hand-off"), QString::number(server.port()));
    m_bases = {b};
    auto view = makeView();
    view->navigation().setPath({Route::chat(QStringLiteral("x/y"))});

    view->openAgentChat(QStringLiteral("c1"), QStringLiteral("Go on"), b);
    ASSERT_TRUE(waitUntil([&held] { return !held.isEmpty(); }));
    // Queued before the fetch; the path waits for the fetch's end.
    EXPECT_EQ(view->navigation().path(), QList<Route>{Route::chat(QStringLiteral("x/y"))});
    held.first()(FakeReply::ok(R"({"sessions":[{"id":"c1","kind":"claude","title":"Job"}]})"));
    const QList<Route> expected{Route::chat(QStringLiteral("hand-off/c1"))};
    ASSERT_TRUE(waitUntil([&] { return view->navigation().path() == expected; }));
    EXPECT_TRUE(view->model().session(QStringLiteral("hand-off/c1")));
    EXPECT_EQ(takePendingMessage(QStringLiteral("hand-off/c1")), QStringLiteral("Go on"));
}

TEST_F(ContentViewTest, AgentHandOffOpensEvenWhenTheFetchFails)
{
    const HomeBase b = baseAt(QStringLiteral("down"), QString::number(FakeHomeBase::refusingPort()));
    m_bases = {b};
    auto view = makeView();
    view->openAgentChat(QStringLiteral("c9"), QStringLiteral("Hi"), b);
    const QList<Route> expected{Route::chat(QStringLiteral("down/c9"))};
    ASSERT_TRUE(waitUntil([&] { return view->navigation().path() == expected; }));
    // Still not listed: its page reads "Session not found".
    EXPECT_EQ(view->destination(expected.first()).kind, ContentView::Destination::Kind::sessionNotFound);
    takePendingMessage(QStringLiteral("down/c9"));
}

TEST_F(ContentViewTest, ChatLinksOpenListedChatsAtOnce)
{
    ShellBindings shellState;
    auto view = makeView(&shellState);
    view->model().setSessions({viewChat(QStringLiteral("b"), QStringLiteral("c 1"), QStringLiteral("T"))});
    view->openURL(QStringLiteral("tarnvales://chat/b%2Fc%201"));
    EXPECT_EQ(view->navigation().path(), QList<Route>{Route::chat(QStringLiteral("b/c 1"))});

    view->openURL(QStringLiteral("tarnvales://screen/email"));
    EXPECT_TRUE(view->navigation().path().isEmpty());
    EXPECT_EQ(shellState.selection(), MissionSection::email);

    // A link of another scheme does nothing.
    view->navigation().setPath({Route::chat(QStringLiteral("b/c 1"))});
    view->openURL(QStringLiteral("https://example.com/chat/b"));
    EXPECT_EQ(view->navigation().path().size(), 1);
}

TEST_F(ContentViewTest, PairingLinksFromOutsideWaitForTheUsersConfirmation)
{
    auto view = makeView();
    view->openURL(QStringLiteral("tarnvales://pair?relay=relay.example.org&id=desk-7&name=Desk&token=t0k"));
    ASSERT_TRUE(view->links().pendingPairing());
    EXPECT_EQ(view->links().pendingPairing()->relayId, QStringLiteral("desk-7"));
    EXPECT_TRUE(HomeBaseStore::loadOtherMachines().isEmpty());
}

TEST_F(ContentViewTest, RootFollowsTheMissionControlBase)
{
    m_bases = {baseAt(QStringLiteral("other"))};
    auto view = makeView();
    // A listed base that has not described itself does not qualify, and no vault is chosen.
    EXPECT_EQ(view->rootKind(), ContentView::RootKind::sessionsSidebar);
    EXPECT_EQ(ContentView::navigationTitle(), QStringLiteral("Quorrel"));

    int changes = 0;
    QObject::connect(view.get(), &ContentView::rootChanged, view.get(), [&changes] { ++changes; });
    KeyValueStore::standard().setValue(QStringLiteral("missionSource"), QStringLiteral("phone"));
    EXPECT_EQ(view->rootKind(), ContentView::RootKind::missionControl);
    EXPECT_EQ(view->missionBase()->id, QStringLiteral("phone"));
    EXPECT_EQ(changes, 1);
    // The calendar source is part of Mission Control's identity: it is built afresh.
    KeyValueStore::standard().setValue(QStringLiteral("calendarSource"), QStringLiteral("vault"));
    EXPECT_EQ(changes, 2);
}
