#include "session/BranchMenuModel.h"

#include "SessionTestSupport.h"
#include "session/ChatRef.h"

#include <gtest/gtest.h>

namespace {

BranchStatus status(qint64 ahead, qint64 behind, qint64 dirty, std::optional<QString> pr = std::nullopt,
                    bool remote = false)
{
    BranchStatus s;
    s.branch = QStringLiteral("tv/fix");
    s.base = QStringLiteral("main");
    s.ahead = ahead;
    s.behind = behind;
    s.dirty = dirty;
    s.pr = pr;
    s.remote = remote;
    return s;
}

class BranchMenuModelTest : public ::testing::Test, public ChatScreenFixture
{
protected:
    BranchMenuModel& open(std::optional<QString> branch = QStringLiteral("tv/fix"))
    {
        Session s = chat(base.id, QStringLiteral("c1"));
        s.branch = branch;
        list({s});
        m_ref = std::make_unique<ChatRef>(content(), s.chatKey());
        m_branch = std::make_unique<BranchMenuModel>(*m_ref);
        return *m_branch;
    }
    void answerStatus(const QByteArray& body, int code = 200)
    {
        server.reply("GET", "/sessions/c1/branch", FakeReply::withStatus(code, body));
    }
    void answerAction(const QByteArray& body, int code = 200)
    {
        server.reply("POST", "/sessions/c1/branch", FakeReply::withStatus(code, body));
    }
    void load()
    {
        m_branch->loadStatus();
        EXPECT_TRUE(m_branch->isBusy());
        ASSERT_TRUE(waitUntil([this] { return !m_branch->isBusy(); }));
    }
    void act(BranchMenuModel::Action action)
    {
        m_branch->choose(action);
        ASSERT_TRUE(waitUntil([this] { return !m_branch->isBusy(); }));
    }

    std::unique_ptr<ChatRef> m_ref;
    std::unique_ptr<BranchMenuModel> m_branch;
};

const QByteArray kStatus =
    R"({"branch":"tv/fix","base":"develop","ahead":2,"behind":0,"dirty":1,"remote":true})";

} // namespace

TEST(BranchStatusLineTest, SaysHowTheBranchStands)
{
    EXPECT_EQ(BranchMenuModel::statusLine(status(0, 3, 2, QStringLiteral("7"))),
              "nothing new · 3 behind main · 2 uncommitted · PR open");
    EXPECT_EQ(BranchMenuModel::statusLine(status(0, 0, 0)), "nothing new · clean");
    EXPECT_EQ(BranchMenuModel::statusLine(status(4, 0, 0)), "4 ahead · clean");
}

TEST_F(BranchMenuModelTest, TheLabelDropsThePrefixOnly)
{
    BranchMenuModel& branch = open();
    EXPECT_EQ(branch.labelText(), "fix");
    EXPECT_EQ(branch.accessibleName(), "Branch tv/fix");
    EXPECT_EQ(branch.menuTitle(), "Branch tv/fix");
    EXPECT_EQ(branch.discardTitle(), "Discard tv/fix?");
    EXPECT_FALSE(open(std::nullopt).branch());
}

TEST_F(BranchMenuModelTest, AStatusOpensTheMenuWithWhatTheBranchAllows)
{
    BranchMenuModel& branch = open();
    EXPECT_EQ(branch.menuItems().first().title, "Merge into main");
    answerStatus(kStatus);
    load();
    ASSERT_TRUE(branch.isMenuOpen());
    EXPECT_EQ(branch.menuTitle(), "2 ahead · 1 uncommitted");
    QStringList titles;
    for (const auto& item : branch.menuItems())
        titles.append(item.title);
    EXPECT_EQ(titles, QStringList({"Merge into develop", "Open pull request", "Discard branch…", "Cancel"}));
    EXPECT_EQ(server.requests().last().header("Content-Type"), std::nullopt);

    answerStatus(
        R"({"branch":"tv/fix","base":"main","ahead":0,"behind":0,"dirty":0,"remote":true,"pr":"9"})");
    branch.choose(BranchMenuModel::Action::cancel);
    load();
    EXPECT_EQ(branch.menuItems()[1].title, "Show pull request");

    answerStatus(R"({"branch":"tv/fix","base":"main","ahead":0,"behind":0,"dirty":0,"remote":false})");
    branch.choose(BranchMenuModel::Action::cancel);
    load();
    EXPECT_EQ(branch.menuItems().size(), 3);
}

TEST_F(BranchMenuModelTest, AnIncompleteStatusIsAFailureAndKeepsTheLastOne)
{
    BranchMenuModel& branch = open();
    answerStatus(kStatus);
    load();
    branch.choose(BranchMenuModel::Action::cancel);

    struct Case
    {
        QByteArray body;
        int code;
        QString notice;
    } cases[] = {
        {R"({"branch":"b","base":"main","ahead":0,"behind":0,"remote":false})", 200,
         "The home base said no."},
        {R"({"error":"No worktree"})", 200, "No worktree"},
        {R"({"error":"Gone"})", 404, "Gone"},
        {"oops", 500, "The home base said no."},
    };
    for (const Case& c : cases) {
        answerStatus(c.body, c.code);
        load();
        EXPECT_EQ(branch.notice(), c.notice);
        EXPECT_FALSE(branch.isMenuOpen());
        EXPECT_EQ(branch.status()->base, "develop");
        branch.closeNotice();
    }
}

TEST_F(BranchMenuModelTest, ActionsEndInTheirNotices)
{
    BranchMenuModel& branch = open();
    answerStatus(kStatus);
    load();

    struct Case
    {
        QByteArray body;
        int code;
        QString notice;
        std::optional<QUrl> link;
    } cases[] = {
        {R"({"merged":1,"base":"main"})",
         200,
         "Merged 1 commit into main. The chat stays on its branch.",
         {}},
        {R"({"merged":0})", 200, "Merged 0 commits into main. The chat stays on its branch.", {}},
        {R"({"url":"https://git.example/pr/3","created":true})", 200, "Pull request opened.",
         QUrl("https://git.example/pr/3")},
        {R"({"url":"https://git.example/pr/3"})", 200, "A pull request is already open.",
         QUrl("https://git.example/pr/3")},
        {R"({"url":"file:///etc/passwd","created":true})", 200, "Pull request opened.", {}},
        {R"x({"url":"javascript:alert(1)"})x", 200, "A pull request is already open.", {}},
        {R"({"error":"ignored"})", 200, "Done.", {}},
        {R"({"error":"Conflicts"})", 409, "Conflicts", {}},
        {R"({"merged":"two"})", 200, "The home base said no.", {}},
    };
    for (const Case& c : cases) {
        answerAction(c.body, c.code);
        act(BranchMenuModel::Action::merge);
        EXPECT_EQ(branch.notice(), c.notice) << c.body.constData();
        EXPECT_EQ(branch.noticeLink(), c.link) << c.body.constData();
        branch.closeNotice();
    }
    EXPECT_EQ(lastBody("/sessions/c1/branch").value("action").toString(), "merge");
    act(BranchMenuModel::Action::pullRequest);
    EXPECT_EQ(lastBody("/sessions/c1/branch").value("action").toString(), "pr");
}

TEST_F(BranchMenuModelTest, DiscardAsksFirstThenClosesTheChat)
{
    BranchMenuModel& branch = open();
    EXPECT_EQ(branch.discardMessage(), "The worktree and branch go away and this chat is deleted.");
    answerStatus(R"({"branch":"tv/fix","base":"main","ahead":2,"behind":0,"dirty":1,"remote":false})");
    load();
    branch.choose(BranchMenuModel::Action::discard);
    EXPECT_TRUE(branch.isConfirmingDiscard());
    EXPECT_EQ(branch.discardMessage(),
              "The worktree and branch go away and this chat is deleted. 1 uncommitted "
              "file will be lost. 2 commits not in main will be lost.");
    branch.answerDiscard(false);
    EXPECT_FALSE(branch.isConfirmingDiscard());
    EXPECT_TRUE(server.requests("/sessions/c1/branch").size() == 1);

    int discarded = 0;
    QObject::connect(&branch, &BranchMenuModel::discarded, [&discarded] { ++discarded; });
    answerAction(R"({"discarded":true})");
    branch.choose(BranchMenuModel::Action::discard);
    branch.answerDiscard(true);
    ASSERT_TRUE(waitUntil([&] { return discarded == 1; }));
    EXPECT_FALSE(branch.notice());
    EXPECT_EQ(lastBody("/sessions/c1/branch").value("action").toString(), "discard");
}

TEST_F(BranchMenuModelTest, OpeningThePullRequestAsksForTheBrowser)
{
    BranchMenuModel& branch = open();
    QList<QUrl> asked;
    QObject::connect(&branch, &BranchMenuModel::linkOpenRequested,
                     [&asked](const QUrl& url) { asked.append(url); });
    answerAction(R"({"url":"https://git.example/pr/3","created":true})");
    act(BranchMenuModel::Action::pullRequest);
    branch.openNoticeLink();
    EXPECT_FALSE(branch.notice());
    EXPECT_EQ(asked, QList<QUrl>{QUrl("https://git.example/pr/3")});
}

TEST_F(BranchMenuModelTest, NoBaseMeansNoRequest)
{
    BranchMenuModel& branch = open();
    bases.first().id = QStringLiteral("other");
    content().reloadBases();
    branch.loadStatus();
    EXPECT_EQ(branch.notice(), "Set the home base's address in Settings first.");
    EXPECT_FALSE(branch.isBusy());
    EXPECT_TRUE(server.requests().isEmpty());
}
