/*
 * Drives ChatClosing through a real view and model against a fake home base, covering closing,
 * deleting and adopting chats and closing shells. The usual path is an optional branch check, a
 * POST, and then a change to the model, the navigation path and the saved data once the base has
 * answered; refusals end up as the error text in the view's sheets. Phone chats and shells differ,
 * since they leave the list without waiting for an answer. Tests therefore wait on model state for
 * the networked steps, and check straight after the call where the effect has to be immediate.
 */
#include "main/ChatClosing.h"

#include "ContentViewFixture.h"

#include "core/ChatHistory.h"
#include "core/PhoneAgent.h"
#include "core/SessionCache.h"
#include "main/ContentModel.h"
#include "support/FakeHomeBase.h"
#include "support/FakeWidgetCenter.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <algorithm>
#include <memory>

namespace {

// The branch decides the route through ChatClosing. Without one, close and remove post straight
// away; with one, they first ask the base for the branch status.
Session closingChat(const QString& baseId, const QString& remoteId, std::optional<QString> branch = {})
{
    Session s;
    s.baseId = baseId;
    s.remoteId = remoteId;
    s.title = remoteId;
    s.branch = branch;
    return s;
}

MacSession mac(const QString& id)
{
    MacSession m;
    m.sessionId = id;
    m.title = id;
    return m;
}

// Sets up one base, b1, that points at the fake server, with a view and a ChatClosing on top of
// it. The helpers fill the model's list of agent sessions and read back what was posted.
class ChatClosingTest : public ContentViewFixture
{
protected:
    void SetUp() override
    {
        ContentViewFixture::SetUp();
        m_bases = {baseAt(QStringLiteral("b1"), m_server.port())};
        m_view = makeView();
        // ChatClosing works on the view it is given, so the view has to exist first, and this
        // pointer must not be used once TearDown has reset the view.
        m_closing = new ChatClosing(*m_view);
    }
    void TearDown() override
    {
        // The view goes first so that it can't queue more history after the flush, and the flush
        // comes before the base fixture tears down what lies beneath it.
        m_view.reset();
        ChatHistory::flush();
        ContentViewFixture::TearDown();
    }

    const HomeBase& b1() const { return m_bases.first(); }

    // Lists the base's agent sessions in the window's model as the base reports them.
    void listMacSessions(const QStringList& ids)
    {
        QStringList rows;
        // arg() replaces both %1 marks with the same value, so a session's title equals its id.
        for (const QString& id : ids)
            rows.append(QStringLiteral(R"({"sessionId":"%1","title":"%1","cwd":"/w","folder":"w",)"
                                       R"("updated":"2026-01-01T00:00:00Z","inUse":false})")
                            .arg(id));
        m_server.reply(
            "GET", "/mac-sessions",
            FakeReply::ok((QStringLiteral(R"({"sessions":[)") + rows.join(u',') + u"]}").toUtf8()));
        bool ended = false;
        m_view->model().fetchMacSessions(b1(), [&ended] { ended = true; });
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        // The list is expected in the order sent and with duplicates kept, which the adopting test
        // relies on when it lists s1 twice.
        ASSERT_EQ(macIds(), ids);
    }
    // A base with no list and a base with an empty list both give an empty result here. Where the
    // difference matters, a test has to ask macSessions() itself.
    QStringList macIds() const
    {
        QStringList ids;
        for (const MacSession& s : m_view->model().macSessions().value(b1().id))
            ids.append(s.sessionId);
        return ids;
    }

    // Keeps just the POST paths, in order of arrival. Branch checks and list refreshes are GETs,
    // and would otherwise get in the way of checks on what was posted first.
    QList<QByteArray> posted() const
    {
        QList<QByteArray> paths;
        for (const FakeRequest& r : m_server.requests()) {
            if (r.method == "POST")
                paths.append(r.path);
        }
        return paths;
    }

    ChatClosing* m_closing = nullptr;
};

} // namespace

// A count of zero drops out of the title, and the noun follows the number: 2 dirty and 1 ahead
// read "2 uncommitted files and 1 commit", while 0 and 3 read "3 commits". The advice mentions
// merging when ahead is above zero. The fate of the worktree depends on purge and dirty together:
// a delete removes it when dirty is 0 and leaves it when dirty is 2, while a plain close leaves it
// either way.
TEST(ChatClosingWarningTest, TitleAndMessageFollowTheCounts)
{
    struct Case
    {
        bool purge;
        qint64 dirty, ahead;
        QString title, message;
    } cases[] = {
        {true, 2, 1, "feature-x has 2 uncommitted files and 1 commit not in main",
         "Ask the chat to commit and merge first, or use the ⎇ chip. The worktree stays on the home base "
         "because it is not clean; the branch stays too. Only the chat is erased."},
        {true, 0, 3, "feature-x has 3 commits not in main",
         "Ask the chat to commit and merge first, or use the ⎇ chip. The worktree is removed; the branch "
         "feature-x stays."},
        {false, 1, 0, "feature-x has 1 uncommitted file",
         "Ask the chat to commit first, or use the ⎇ chip. The worktree and branch stay on the home base; "
         "only the chat leaves the list."},
        {false, 0, 1, "feature-x has 1 commit not in main",
         "Ask the chat to commit and merge first, or use the ⎇ chip. The worktree and branch stay on the "
         "home base; only the chat leaves the list."},
    };
    for (const Case& c : cases) {
        BranchStatus status;
        // The title's "main" comes from this status, while "feature-x" comes from the chat.
        status.base = QStringLiteral("main");
        status.ahead = c.ahead;
        status.dirty = c.dirty;
        const auto w =
            ChatClosing::warningFor(closingChat("b", "c", QStringLiteral("feature-x")), c.purge, status);
        EXPECT_EQ(w.title, c.title);
        EXPECT_EQ(w.message, c.message);
        EXPECT_EQ(w.purge, c.purge);
        EXPECT_EQ(w.confirmTitle(),
                  c.purge ? QStringLiteral("Delete anyway") : QStringLiteral("Close anyway"));
    }
}

TEST_F(ChatClosingTest, ClosingRemovesEveryRouteOfTheChatOnceTheBaseAgrees)
{
    // A 404 means the base no longer has the chat, so it must clear the chat away just as a 200
    // does.
    for (const int status : {200, 404}) {
        // Both rounds use the same paths, so without this the checks on the log could pass on
        // requests from the first round.
        m_server.clearLog();
        const Session c = closingChat(QStringLiteral("b1"), QStringLiteral("c1"));
        const Session other = closingChat(QStringLiteral("b1"), QStringLiteral("c2"));
        TerminalRef shell;
        shell.baseId = QStringLiteral("b1");
        shell.id = QStringLiteral("t");
        m_view->model().setSessions({c, other});
        StreamMessage line;
        line.id = QUuid::createUuid();
        line.role = MessageRole::stdin;
        line.text = QStringLiteral("hi");
        line.timestamp = m_clock->now();
        // Gives the chat a stored history, so that finding it empty after the delete proves
        // something.
        saveHistory({line}, c.chatKey());
        ASSERT_FALSE(loadHistory(c.chatKey()).isEmpty());
        // The chat sits at both ends of the path. Both entries have to go, and the shell and the
        // other chat have to stay in their order.
        m_view->navigation().setPath({Route::chat(c.chatKey()), Route::shell(shell),
                                      Route::chat(other.chatKey()), Route::chat(c.chatKey())});
        m_server.reply("POST", "/sessions/c1/delete", FakeReply::withStatus(status));

        m_closing->remove(c); // no branch: no check first
        // The list shrinking is the signal that the delete went through. The path and the history
        // are checked right after it without another wait, so they must be cleaned up in the same
        // step.
        ASSERT_TRUE(waitUntil([&] { return m_view->model().sessions().size() == 1; })) << status;
        EXPECT_EQ(posted().first(), "/sessions/c1/delete");
        EXPECT_EQ(m_view->navigation().path(),
                  (QList<Route>{Route::shell(shell), Route::chat(other.chatKey())}));
        EXPECT_TRUE(loadHistory(c.chatKey()).isEmpty());
        // The base's agent sessions are asked for again.
        EXPECT_TRUE(waitUntil([&] { return !m_server.requests("/mac-sessions").isEmpty(); }));
        EXPECT_TRUE(m_server.requests("/sessions/c1/branch").isEmpty());
    }
}

TEST_F(ChatClosingTest, RefusalsAndMissingBasesKeepTheChat)
{
    // A case without a reply has to fail before anything is sent. The base "gone" is not among the
    // known bases, and the id ".." would turn /sessions/../close into /close.
    struct Case
    {
        const char* name;
        Session chat;
        std::optional<FakeReply> reply;
        QString expected;
    } cases[] = {
        {"refusal with error", closingChat("b1", "c1"), FakeReply::withStatus(409, R"({"error":"Busy"})"),
         "Busy"},
        {"refusal without error", closingChat("b1", "c1"), FakeReply::withStatus(500, "x"), "B1 said no."},
        {"base gone", closingChat("gone", "c1"), {}, "That chat's home base is gone from Settings."},
        {"id that climbs", closingChat("b1", ".."), {}, "That chat's id can't be sent to its home base."},
    };
    for (const Case& c : cases) {
        // Takes away the sentence from the case before; the wait below would otherwise end at once
        // on the old one.
        m_view->sheets().closeErrorAlert();
        m_server.clearLog();
        m_view->model().setSessions({c.chat});
        if (c.reply)
            m_server.reply("POST", "/sessions/c1/close", *c.reply);
        m_closing->close(c.chat);
        ASSERT_TRUE(waitUntil([&] { return m_view->sheets().addError().has_value(); })) << c.name;
        EXPECT_EQ(m_view->sheets().addError(), c.expected) << c.name;
        EXPECT_EQ(m_view->model().sessions().size(), 1) << c.name;
        if (!c.reply) {
            EXPECT_TRUE(m_server.requests().isEmpty()) << c.name;
        }
    }
}

TEST_F(ChatClosingTest, IdsGoIntoThePathAsOneSegment)
{
    // The space has to become %20 and the slash %2F. A bare slash would split the id into two
    // segments and address something else.
    const Session c = closingChat(QStringLiteral("b1"), QStringLiteral("a b/c"));
    m_view->model().setSessions({c});
    m_server.reply("POST", "/sessions/a%20b%2Fc/close", FakeReply::withStatus(200));
    m_closing->close(c);
    ASSERT_TRUE(waitUntil([&] { return m_view->model().sessions().isEmpty(); }));
    EXPECT_EQ(posted().first(), "/sessions/a%20b%2Fc/close");
}

TEST_F(ChatClosingTest, BranchCheckThatFindsNothingClosesWithoutAsking)
{
    // A warning needs a 200 that carries both counts. An ahead of 4 without a dirty count, or full
    // counts on a 500, is treated like a dropped connection: the chat closes with no question and
    // no error.
    struct Case
    {
        const char* name;
        FakeReply reply;
    } cases[] = {
        {"clean", FakeReply::ok(R"({"base":"main","ahead":0,"dirty":0})")},
        {"missing key", FakeReply::ok(R"({"base":"main","ahead":4})")},
        {"other status", FakeReply::withStatus(500, R"({"base":"main","ahead":4,"dirty":1})")},
        {"broken connection", FakeReply::failing(FakeReply::Fault::drop)},
    };
    for (const Case& c : cases) {
        m_server.clearLog();
        const Session s = closingChat(QStringLiteral("b1"), QStringLiteral("c1"), QStringLiteral("feat"));
        m_view->model().setSessions({s});
        m_server.reply("GET", "/sessions/c1/branch", c.reply);
        m_server.reply("POST", "/sessions/c1/close", FakeReply::withStatus(200));
        m_closing->close(s);
        ASSERT_TRUE(waitUntil([&] { return m_view->model().sessions().isEmpty(); })) << c.name;
        EXPECT_FALSE(m_closing->branchWarning()) << c.name;
        EXPECT_FALSE(m_view->sheets().addError()) << c.name;
    }
}

TEST_F(ChatClosingTest, WorkOnTheBranchAsksFirst)
{
    const Session s = closingChat(QStringLiteral("b1"), QStringLiteral("c1"), QStringLiteral("feat"));
    m_view->model().setSessions({s});
    m_server.reply("GET", "/sessions/c1/branch", FakeReply::ok(R"({"base":"main","ahead":1,"dirty":2})"));
    m_server.reply("POST", "/sessions/c1/delete", FakeReply::withStatus(200));

    m_closing->remove(s);
    ASSERT_TRUE(waitUntil([&] { return m_closing->branchWarning().has_value(); }));
    EXPECT_EQ(m_closing->branchWarning()->title,
              QStringLiteral("feat has 2 uncommitted files and 1 commit not in main"));
    // While the warning is up nothing may have been posted, since the user can still choose to
    // keep the chat.
    EXPECT_TRUE(posted().isEmpty());

    // Keep: nothing leaves.
    m_closing->keepBranchWarning();
    EXPECT_FALSE(m_closing->branchWarning());
    EXPECT_EQ(m_view->model().sessions().size(), 1);

    // Ask again and go ahead: deleted without a second check.
    m_closing->remove(s);
    ASSERT_TRUE(waitUntil([&] { return m_closing->branchWarning().has_value(); }));
    // Drops the two branch checks made so far, so that an empty log for that path below shows
    // confirming did not check again.
    m_server.clearLog();
    m_closing->confirmBranchWarning();
    EXPECT_FALSE(m_closing->branchWarning());
    ASSERT_TRUE(waitUntil([&] { return m_view->model().sessions().isEmpty(); }));
    // The warning remembers which action raised it: remove was called, so confirming posts to
    // delete and not to close.
    EXPECT_EQ(posted().first(), "/sessions/c1/delete");
    EXPECT_TRUE(m_server.requests("/sessions/c1/branch").isEmpty());
}

// Nothing here waits. For a phone chat the list, the path and the stored cache all have to be up
// to date by the time close or remove returns.
TEST_F(ChatClosingTest, PhoneChatLeavesWithoutARequest)
{
    QStringList discarded;
    // The discarder is shared by the whole process and holds a reference to a local list, so it
    // has to be reset before the test ends.
    PhoneAgentRegistry::setDiscarder([&discarded](const QString& id) { discarded.append(id); });
    for (const bool purge : {false, true}) {
        const Session phone = closingChat(QStringLiteral("phone"), QStringLiteral("p1"));
        const Session kept = closingChat(QStringLiteral("b1"), QStringLiteral("k"));
        m_view->model().setSessions({kept, phone});
        m_view->navigation().setPath({Route::chat(phone.chatKey())});
        purge ? m_closing->remove(phone) : m_closing->close(phone);
        EXPECT_EQ(m_view->model().sessions(), QList<Session>{kept});
        EXPECT_TRUE(m_view->navigation().path().isEmpty());
        // Reads the saved list back, because a chat that was gone only from memory would return on
        // the next load.
        const QList<Session> stored = SessionCache::load();
        EXPECT_TRUE(std::none_of(stored.cbegin(), stored.cend(),
                                 [](const Session& s) { return s.baseId == QStringLiteral("phone"); }));
    }
    EXPECT_TRUE(m_server.requests().isEmpty() || posted().isEmpty());
    // The agent's saved conversation goes with the chat, both times.
    EXPECT_EQ(discarded, (QStringList{QStringLiteral("p1"), QStringLiteral("p1")}));
    PhoneAgentRegistry::reset();
}

TEST_F(ChatClosingTest, AdoptingListsTheChatOnceAndOpensItWhenAsked)
{
    m_server.reply("POST", "/sessions/adopt",
                   FakeReply::withStatus(201, R"({"id":"r1","kind":"grok","title":"Found"})"));
    m_view->navigation().setPath({Route::chat(QStringLiteral("b1/x")), Route::chat(QStringLiteral("b1/y"))});
    listMacSessions({QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s1")});
    // Counted after the listing above, which made a request of its own; the later comparison is
    // about requests made since.
    const qsizetype listRequests = m_server.requests("/mac-sessions").size();

    m_closing->pinMacSession(b1(), mac(QStringLiteral("s1")));
    ASSERT_TRUE(waitUntil([&] { return m_view->model().sessions().size() == 1; }));
    const FakeRequest sent = m_server.requests("/sessions/adopt").first();
    EXPECT_EQ(sent.body, R"({"sessionId":"s1"})");
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(m_view->model().sessions().first().kind, SessionKind::grok);
    EXPECT_EQ(m_view->model().sessions().first().title, QStringLiteral("Found"));
    // The path was given two entries beforehand so that pinning, which must keep both, can be told
    // from opening, which leaves one.
    EXPECT_EQ(m_view->navigation().path().size(), 2); // pinning leaves the path alone
    // Every entry of the adopted session leaves the base's list, without asking the base again.
    EXPECT_EQ(macIds(), QStringList{QStringLiteral("s2")});
    EXPECT_EQ(m_server.requests("/mac-sessions").size(), listRequests);

    // Already listed: no second entry, still opened.
    m_closing->openMacSession(b1(), mac(QStringLiteral("s1")));
    // Opening replaces the whole path, so its size drops from 2 to 1. The key b1/r1 joins the
    // base's id with the id from the answer, not with the agent session's own id s1.
    ASSERT_TRUE(waitUntil([&] { return m_view->navigation().path().size() == 1; }));
    EXPECT_EQ(m_view->navigation().path(), QList<Route>{Route::chat(QStringLiteral("b1/r1"))});
    EXPECT_EQ(m_view->model().sessions().size(), 1);
    EXPECT_EQ(macIds(), QStringList{QStringLiteral("s2")});
}

TEST_F(ChatClosingTest, AdoptAnsweredWithoutCreationIsARefusal)
{
    // The body is a complete chat, yet adopting counts as done on 201, as in the test above. A 200
    // is a refusal, so no chat is added and the session stays in the base's list.
    m_server.reply("POST", "/sessions/adopt",
                   FakeReply::withStatus(200, R"({"id":"r1","kind":"claude","title":"T"})"));
    listMacSessions({QStringLiteral("s1")});
    m_closing->openMacSession(b1(), mac(QStringLiteral("s1")));
    ASSERT_TRUE(waitUntil([&] { return m_view->sheets().addError().has_value(); }));
    EXPECT_EQ(m_view->sheets().addError(), QStringLiteral("B1 said no."));
    EXPECT_TRUE(m_view->model().sessions().isEmpty());
    EXPECT_EQ(macIds(), QStringList{QStringLiteral("s1")});
}

TEST_F(ChatClosingTest, DeletingAMacSession)
{
    // Without a list for the base there is nothing to take out, and none is made.
    m_view->model().removeMacSession(b1().id, QStringLiteral("s9"));
    EXPECT_FALSE(m_view->model().macSessions().contains(b1().id));

    listMacSessions({QStringLiteral("s8"), QStringLiteral("s9")});
    // As with chats, a 404 says the session is already gone, so it leaves the list as if it had
    // been deleted.
    m_server.reply("POST", "/mac-sessions/delete", FakeReply::withStatus(404));
    m_closing->deleteMacSession(b1(), mac(QStringLiteral("s9")));
    ASSERT_TRUE(waitUntil([&] { return macIds().size() == 1; }));
    EXPECT_EQ(macIds(), QStringList{QStringLiteral("s8")});

    // Takes the place of the 404 for the same route. Any other refusal has to show its error and
    // leave s8 listed.
    m_server.reply("POST", "/mac-sessions/delete", FakeReply::withStatus(403, R"({"error":"In use"})"));
    m_closing->deleteMacSession(b1(), mac(QStringLiteral("s8")));
    ASSERT_TRUE(waitUntil([&] { return m_view->sheets().addError().has_value(); }));
    EXPECT_EQ(m_view->sheets().addError(), QStringLiteral("In use"));
    EXPECT_EQ(macIds(), QStringList{QStringLiteral("s8")});

    m_view->sheets().closeErrorAlert();
    HomeBase nowhere = b1();
    // This is a copy, so the base in the fixture keeps its address. With no host the error is set
    // before the call returns, and so there is no wait.
    nowhere.host.clear();
    m_closing->deleteMacSession(nowhere, mac(QStringLiteral("s7")));
    EXPECT_EQ(m_view->sheets().addError(), QStringLiteral("Set B1's address in Settings first."));
}

TEST_F(ChatClosingTest, ClosingAShellDropsItFirstAndReportsNothing)
{
    TerminalRef listed;
    listed.baseId = QStringLiteral("b1");
    listed.id = QStringLiteral("t1");
    TerminalRef orphan;
    orphan.baseId = QStringLiteral("gone");
    orphan.id = QStringLiteral("t2");
    TerminalRef climbing;
    climbing.baseId = QStringLiteral("b1");
    climbing.id = QStringLiteral("../x");
    m_view->model().setTerminals({listed, orphan, climbing});
    m_view->navigation().setPath({Route::shell(listed)});
    m_server.reply("POST", "/terminals/t1/close", FakeReply::withStatus(500, R"({"error":"no"})"));

    // Neither of these can be sent, one for want of its base and the other because "../x" would
    // climb out of its path. Both still leave the list, and the check on posted paths further down
    // shows that just t1 reached the server.
    m_closing->closeTerminal(orphan);
    m_closing->closeTerminal(climbing);
    EXPECT_EQ(m_view->model().terminals(), QList<TerminalRef>{listed});
    m_closing->closeTerminal(listed);
    // Checked before any wait: the shell leaves the list at once, whatever the base answers later.
    EXPECT_TRUE(m_view->model().terminals().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !m_server.requests("/terminals/t1/close").isEmpty(); }));
    EXPECT_EQ(posted(), QList<QByteArray>{"/terminals/t1/close"});
    EXPECT_FALSE(m_view->sheets().addError());
    // Closing a shell changes the list of terminals and not the path, unlike closing a chat, which
    // takes its routes out.
    EXPECT_EQ(m_view->navigation().path(), QList<Route>{Route::shell(listed)});

    // Opening doesn't look for the shell's base, so even an orphan gets a route, and it replaces
    // the path instead of adding to it.
    m_closing->openTerminal(orphan);
    EXPECT_EQ(m_view->navigation().path(), QList<Route>{Route::shell(orphan)});
}
