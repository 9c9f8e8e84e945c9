/*
 * Drives NewChatFlow on a view and its model against fake HTTP bases, from the picked folder to
 * the finished chat or shell. The flow posts to /sessions or /terminals; a readable 201 answer
 * becomes an entry in the model and a route on the navigation path, and a failure becomes one
 * sentence in the sheets. Requests are asynchronous, so a test sets the reply first, then acts,
 * then waits for a visible change before checking it. Shells opened from a code block also leave
 * their command in TerminalSeeds.
 */
#include "main/NewChatFlow.h"

#include "ContentViewFixture.h"

#include "core/CloudPrefs.h"
#include "core/Json.h"
#include "core/TerminalSeeds.h"
#include "main/ContentModel.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/FakeWidgetCenter.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A body that is not a JSON object reads as an empty one, so the comparison fails with a visible
// difference.
QJsonObject bodyOf(const FakeRequest& request)
{
    return Json::parseObject(request.body).value_or(QJsonObject{});
}

// Holds one view and one flow per test, with helpers that watch POSTs to the fixture's main
// server. Tests that start further servers must look at those themselves.
class NewChatFlowTest : public ContentViewFixture
{
protected:
    void SetUp() override
    {
        ContentViewFixture::SetUp();
        // TerminalSeeds is reached through static calls, so commands left by one test could be
        // seen by the next. It is cleared both before and after.
        TerminalSeeds::clearForTesting();
        m_view = makeView();
        m_flow = new NewChatFlow(*m_view);
    }
    void TearDown() override
    {
        // The view goes while the rest of the fixture is still up. The flow was built on this
        // view, so m_flow must not be used after this line.
        m_view.reset();
        TerminalSeeds::clearForTesting();
        ContentViewFixture::TearDown();
    }

    // Lists bases in the view's model (it reads them from the source on reload).
    void listBases(const QList<HomeBase>& bases)
    {
        m_bases = bases;
        m_view->model().reloadBases();
    }

    // Filters by method so that a GET to the same path is not taken for the request under test.
    QList<FakeRequest> posts(const QByteArray& path) const
    {
        QList<FakeRequest> found;
        for (const FakeRequest& r : m_server.requests(path)) {
            if (r.method == "POST")
                found.append(r);
        }
        return found;
    }

    // Runs an action and waits until the base has its POST to path.
    FakeRequest runAgainst(const QByteArray& path, const std::function<void()>& act)
    {
        // Counting first lets the helper be called repeatedly in one test: on a third call the
        // count is 2, the wait ends at 3, and the entry at index 2 is the new request.
        const qsizetype before = posts(path).size();
        act();
        EXPECT_TRUE(waitUntil([&] { return posts(path).size() > before; }));
        // After a timeout the failure is already recorded, and an empty request is returned so
        // that the index stays in range.
        return posts(path).size() > before ? posts(path).at(before) : FakeRequest{};
    }

    NewChatFlow* m_flow = nullptr;
};

} // namespace

TEST_F(NewChatFlowTest, ChatBodyCarriesOnlyWhatWasChosen)
{
    // An unset option leaves its key out, but a blank branch is a choice and is sent as "". Auto
    // mode counts when stored as true or 1, not as the text "true"; when it is off, the approval
    // key is left out, not sent as "ask".
    struct Case
    {
        const char* name;
        std::optional<QString> model;
        std::optional<QString> worktree;
        QVariant autoMode;
        QJsonObject expected;
    } cases[] = {
        {"nothing chosen", {}, {}, {}, {{"kind", "claude"}, {"cwd", "/w"}}},
        {"model", QStringLiteral("opus"), {}, {}, {{"kind", "claude"}, {"model", "opus"}, {"cwd", "/w"}}},
        {"blank branch", {}, QString(""), {}, {{"kind", "claude"}, {"cwd", "/w"}, {"worktree", ""}}},
        {"auto on", {}, {}, true, {{"kind", "claude"}, {"cwd", "/w"}, {"approval", "auto"}}},
        {"auto as number", {}, {}, 1, {{"kind", "claude"}, {"cwd", "/w"}, {"approval", "auto"}}},
        {"auto off", {}, {}, false, {{"kind", "claude"}, {"cwd", "/w"}}},
        {"auto as text", {}, {}, QStringLiteral("true"), {{"kind", "claude"}, {"cwd", "/w"}}},
    };
    for (const Case& c : cases) {
        // chatBody takes no argument for this setting and reads the preference itself, so it has
        // to be stored before the call.
        CloudPrefs::set(c.autoMode, QStringLiteral("defaultAutoMode"));
        EXPECT_EQ(NewChatFlow::chatBody(SessionKind::claude, c.model, QStringLiteral("/w"), c.worktree),
                  c.expected)
            << c.name;
    }
}

TEST_F(NewChatFlowTest, CreatedChatIsAppendedAndOpenedAlone)
{
    const HomeBase b = baseAt(QStringLiteral("b1"), m_server.port(), QStringLiteral("tok"));
    listBases({b});
    // An existing chat and a path of two routes show the difference: the new chat is added to the
    // list, while the path is replaced.
    Session old;
    old.baseId = b.id;
    old.remoteId = QStringLiteral("old");
    m_view->model().setSessions({old});
    m_view->navigation().setPath({Route::chat(old.chatKey()), Route::chat(QStringLiteral("x"))});
    m_view->pickers().setPendingAdd(
        NewChatPickers::PendingAdd{b, SessionKind::claude, QStringLiteral("opus")});
    m_server.reply("POST", "/sessions",
                   FakeReply::withStatus(201, R"({"id":"n1","kind":"grok","title":"Fresh"})"));

    // Base, kind and model come from the pending add; the folder and the branch come from the
    // picker. Together they make the four keys of the body.
    const FakeRequest sent = runAgainst("/sessions", [&] {
        m_flow->chatFolderPicked(*m_view->pickers().pendingAdd(), QStringLiteral("/src/app"),
                                 QStringLiteral("feat"));
    });
    EXPECT_FALSE(m_view->pickers().pendingAdd());
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(
        bodyOf(sent),
        (QJsonObject{{"kind", "claude"}, {"model", "opus"}, {"cwd", "/src/app"}, {"worktree", "feat"}}));

    // The helper returns once the server has the request, which may be before the answer is
    // handled, so the result needs its own wait.
    ASSERT_TRUE(waitUntil([&] { return m_view->model().sessions().size() == 2; }));
    const Session made = m_view->model().sessions().last();
    // The key joins the base id and the id from the answer with a slash.
    EXPECT_EQ(made.chatKey(), QStringLiteral("b1/n1"));
    EXPECT_EQ(made.title, QStringLiteral("Fresh"));
    // The base's word for the agent wins when it names one.
    EXPECT_EQ(made.kind, SessionKind::grok);
    EXPECT_EQ(made.lastActivity, m_clock->now());
    EXPECT_EQ(m_view->navigation().path(), QList<Route>{Route::chat(QStringLiteral("b1/n1"))});
    EXPECT_FALSE(m_view->sheets().addError());
}

TEST_F(NewChatFlowTest, UnknownAgentWordKeepsTheRequestedKind)
{
    const HomeBase b = baseAt(QStringLiteral("mac"), m_server.port());
    listBases({b});
    // "robot" is no known agent word, so the kind the caller asked for stays, as in the merge of
    // list rows.
    m_server.reply("POST", "/sessions",
                   FakeReply::withStatus(201, R"({"id":"n2","kind":"robot","title":"T"})"));
    const FakeRequest sent =
        runAgainst("/sessions", [&] { m_flow->createChat(b, SessionKind::grok, {}, {}, {}); });
    EXPECT_FALSE(sent.header("Authorization")); // no token, no header
    ASSERT_TRUE(waitUntil([&] { return m_view->model().sessions().size() == 1; }));
    EXPECT_EQ(m_view->model().sessions().first().kind, SessionKind::grok);
    // On the legacy base the key is the remote id alone.
    EXPECT_EQ(m_view->navigation().path(), QList<Route>{Route::chat(QStringLiteral("n2"))});
}

TEST_F(NewChatFlowTest, FailuresEndAsOneSentenceAndChangeNothing)
{
    // Success takes both the status 201 and a body that reads as a chat: a good chat with 200
    // still fails. The base's own error text is shown as it came; without one the sentence is made
    // from the base's name.
    struct Case
    {
        const char* name;
        FakeReply reply;
        QString expected;
    } cases[] = {
        {"refusal with error", FakeReply::withStatus(409, R"({"error":"Folder is gone"})"), "Folder is gone"},
        {"refusal without error", FakeReply::withStatus(500, "oops"), "B1 said no."},
        {"201 that is not a chat", FakeReply::withStatus(201, R"({"ok":true})"), "B1 said no."},
        {"200 instead of 201", FakeReply::withStatus(200, R"({"id":"n","kind":"claude","title":"T"})"),
         "B1 said no."},
    };
    const HomeBase b = baseAt(QStringLiteral("b1"), m_server.port());
    listBases({b});
    for (const Case& c : cases) {
        // Clears the sentence of the previous case. Otherwise the wait below would end at once on
        // the old text and the case would check nothing new.
        m_view->sheets().closeErrorAlert();
        m_server.reply("POST", "/sessions", c.reply);
        runAgainst("/sessions",
                   [&] { m_flow->createChat(b, SessionKind::claude, {}, QStringLiteral("/"), {}); });
        ASSERT_TRUE(waitUntil([&] { return m_view->sheets().addError().has_value(); })) << c.name;
        EXPECT_EQ(m_view->sheets().addError(), c.expected) << c.name;
        // A failed request must not leave a half-made chat in the list.
        EXPECT_TRUE(m_view->model().sessions().isEmpty()) << c.name;
    }
}

TEST_F(NewChatFlowTest, UnreachableOrAddresslessBase)
{
    const HomeBase down = baseAt(QStringLiteral("down"), FakeHomeBase::refusingPort());
    m_flow->createTerminal(down, QStringLiteral("/"), {});
    ASSERT_TRUE(waitUntil([&] { return m_view->sheets().addError().has_value(); }));
    // The end of the sentence describes the network error and can differ between systems, so just
    // the fixed start is compared.
    EXPECT_TRUE(m_view->sheets().addError()->startsWith(QStringLiteral("Can't reach DOWN: ")))
        << m_view->sheets().addError()->toStdString();

    m_view->sheets().closeErrorAlert();
    HomeBase nowhere = baseAt(QStringLiteral("nowhere"), m_server.port());
    // The port still belongs to a running server, so the missing host is the sole reason for the
    // refusal.
    nowhere.host.clear();
    m_flow->createChat(nowhere, SessionKind::claude, {}, {}, {});
    // Checked without a wait: the address is judged before a request goes out, and the server
    // indeed sees none.
    EXPECT_EQ(m_view->sheets().addError(), QStringLiteral("Set NOWHERE's address in Settings first."));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(NewChatFlowTest, ShellFromThePickerReplacesThePath)
{
    const HomeBase b = baseAt(QStringLiteral("b1"), m_server.port());
    listBases({b});
    // A chat is open beforehand so that the check below can show the shell taking its place and
    // not going on top.
    m_view->navigation().setPath({Route::chat(QStringLiteral("b1/c"))});
    m_view->pickers().setPendingTerminal(b);
    m_server.reply("POST", "/terminals", FakeReply::withStatus(201, R"({"id":"t1","title":"zsh"})"));
    const FakeRequest sent = runAgainst("/terminals", [&] { m_flow->terminalFolderPicked(b, QString()); });
    EXPECT_FALSE(m_view->pickers().pendingTerminal());
    // An empty folder is still sent.
    EXPECT_EQ(bodyOf(sent), (QJsonObject{{"cwd", ""}}));
    ASSERT_TRUE(waitUntil([&] { return m_view->model().terminals().size() == 1; }));
    const TerminalRef made = m_view->model().terminals().first();
    EXPECT_EQ(made.baseId, QStringLiteral("b1"));
    EXPECT_EQ(m_view->navigation().path(), QList<Route>{Route::shell(made)});
    // A shell opened from the picker has no command to run, so nothing may wait under its key,
    // base id and terminal id joined by a slash.
    EXPECT_FALSE(TerminalSeeds::contains(QStringLiteral("b1/t1")));
}

TEST_F(NewChatFlowTest, CodeBlockShellsGoOnTopWithTheirCommandWaiting)
{
    const HomeBase own = baseAt(QStringLiteral("own"), m_server.port());
    FakeHomeBase otherServer;
    const HomeBase other = baseAt(QStringLiteral("other"), otherServer.port());
    FakeHomeBase plainServer;
    const HomeBase plain = baseAt(QStringLiteral("plain"), plainServer.port());
    // The chat's own base is listed last on purpose: its first place among the targets then cannot
    // come from the list order.
    listBases({plain, other, own});
    const QByteArray withShells =
        R"({"name":"B","features":{"mission":false,"grok":false,"browser":false,"usage":true,"terminal":true},"models":[]})";
    m_server.reply("GET", "/about", FakeReply::ok(withShells));
    otherServer.reply("GET", "/about", FakeReply::ok(withShells));
    plainServer.reply(
        "GET", "/about",
        FakeReply::ok(
            R"({"name":"B","features":{"mission":false,"grok":false,"browser":false,"usage":true,"terminal":false},"models":[]})"));
    int answered = 0;
    // The targets depend on what the bases say about terminals, so all three answers must be in
    // before they are asked for.
    for (const HomeBase& b : {own, other, plain})
        m_view->model().fetchAbout(b, [&answered] { ++answered; });
    ASSERT_TRUE(waitUntil([&] { return answered == 3; }));

    Session chat;
    chat.baseId = own.id;
    chat.remoteId = QStringLiteral("c");
    chat.path = QStringLiteral("/repo");
    // The chat's base comes first, then the others that offer shells. The plain base reports
    // terminal as false and drops out, which leaves two of three.
    const QList<TerminalTarget> targets = m_flow->terminalTargets(chat);
    ASSERT_EQ(targets.size(), 2);
    EXPECT_EQ(targets[0].id, QStringLiteral("own"));
    EXPECT_EQ(targets[1].id, QStringLiteral("other"));
    EXPECT_EQ(targets[1].name, QStringLiteral("OTHER"));

    m_view->navigation().setPath({Route::chat(chat.chatKey())});
    m_server.reply("POST", "/terminals", FakeReply::withStatus(201, R"({"id":"t9","title":"zsh"})"));
    const FakeRequest sent = runAgainst("/terminals", [&] { targets[0].send(QStringLiteral("make test")); });
    EXPECT_EQ(bodyOf(sent), (QJsonObject{{"cwd", "/repo"}}));
    // The shell is put on top of the chat, so the path grows from 1 to 2 and going back leads to
    // the chat.
    ASSERT_TRUE(waitUntil([&] { return m_view->navigation().path().size() == 2; }));
    EXPECT_EQ(m_view->navigation().path().first(), Route::chat(chat.chatKey()));
    // The command is not part of the request, as the body above shows. It waits here under the new
    // shell's key.
    EXPECT_EQ(TerminalSeeds::take(QStringLiteral("own/t9")), QStringLiteral("make test"));

    // Another base gets no folder.
    otherServer.reply("POST", "/terminals", FakeReply::withStatus(201, R"({"id":"t2","title":"zsh"})"));
    // The chat's path /repo is a folder on its own base, so it is not passed to another one; the
    // empty cwd is still sent.
    targets[1].send(QStringLiteral("ls"));
    // runAgainst watches the main server alone, so this request is awaited on the other server
    // directly.
    ASSERT_TRUE(waitUntil([&] { return !otherServer.requests("/terminals").isEmpty(); }));
    EXPECT_EQ(bodyOf(otherServer.requests("/terminals").first()), (QJsonObject{{"cwd", ""}}));
}

TEST_F(NewChatFlowTest, ChatOnABaseWithoutShellsStillListsTheOthers)
{
    const HomeBase own = baseAt(QStringLiteral("own"), m_server.port());
    FakeHomeBase otherServer;
    const HomeBase other = baseAt(QStringLiteral("other"), otherServer.port());
    listBases({own, other});
    otherServer.reply(
        "GET", "/about",
        FakeReply::ok(
            R"({"name":"B","features":{"mission":false,"grok":false,"browser":false,"usage":true,"terminal":true},"models":[]})"));
    bool done = false;
    // Just the other base is asked. The chat's own base stays without a description, which counts
    // as offering no shells.
    m_view->model().fetchAbout(other, [&done] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    Session chat;
    chat.baseId = own.id;
    chat.remoteId = QStringLiteral("c");
    const QList<TerminalTarget> targets = m_flow->terminalTargets(chat);
    // The chat's own base gets no special place when it has no shells: it is left out, and the
    // other base moves up to first.
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets.first().id, QStringLiteral("other"));
}
