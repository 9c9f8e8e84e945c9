#include "session/SessionDetailModel.h"

#include "SessionTestSupport.h"
#include "core/Drafts.h"
#include "main/ChatClosing.h"
#include "main/DeepLinkHandler.h"
#include "platform/KeyValueStore.h"
#include "session/BranchMenuModel.h"
#include "session/ChatRef.h"

#include <gtest/gtest.h>

namespace {

class SessionDetailModelTest : public ::testing::Test, public ChatScreenFixture
{
protected:
    SessionDetailModel& open(const Session& s)
    {
        list({s});
        view->navigation().setPath({Route::chat(s.chatKey())});
        m_model = std::make_unique<SessionDetailModel>(*view, s.chatKey());
        return *m_model;
    }

    std::unique_ptr<SessionDetailModel> m_model;
};

} // namespace

TEST_F(SessionDetailModelTest, TheResumeCommandNamesTheAgentAndAPlainSessionId)
{
    struct Case
    {
        SessionKind kind;
        std::optional<QString> id;
        std::optional<QString> command;
    } cases[] = {
        {SessionKind::claude, "abc-12_3.x", "claude --resume abc-12_3.x"},
        {SessionKind::grok, "g7", "grok --resume g7"},
        {SessionKind::claude, std::nullopt, std::nullopt},
        {SessionKind::claude, "", std::nullopt},
        {SessionKind::claude, "a; rm -rf ~", std::nullopt},
        {SessionKind::claude, "a\nb", std::nullopt},
    };
    for (const Case& c : cases) {
        Session s = chat(base.id, QStringLiteral("c1"));
        s.kind = c.kind;
        s.cliSessionId = c.id;
        EXPECT_EQ(open(s).resumeCommand(), c.command) << c.id.value_or("-").toStdString();
    }
}

TEST_F(SessionDetailModelTest, ContinueInTerminalGoesToTheTerminalOfTheChatsBase)
{
    Session s = chat(base.id, QStringLiteral("c1"));
    s.cliSessionId = QStringLiteral("s9");
    SessionDetailModel& model = open(s);
    EXPECT_FALSE(model.terminalTarget());
    QStringList typed;
    model.setTerminalTargets(
        {{QStringLiteral("other"), QStringLiteral("Laptop"), [](const QString&) {}},
         {base.id, QStringLiteral("Studio"), [&typed](const QString& t) { typed.append(t); }}});
    ASSERT_TRUE(model.terminalTarget());
    EXPECT_EQ(model.terminalTarget()->name, "Studio");
    model.continueInTerminal();
    EXPECT_EQ(typed, QStringList{"claude --resume s9"});
}

TEST_F(SessionDetailModelTest, ThePreviewOpensOnTheRememberedAddress)
{
    SessionDetailModel& model = open(chat(base.id, QStringLiteral("c1")));
    model.togglePreview();
    EXPECT_TRUE(model.isPreviewOpen());
    EXPECT_EQ(model.previewAddress(), "http://127.0.0.1:4321");
    model.setPreviewAddress(QStringLiteral("http://localhost:3000"));
    model.setPreviewAddress(QString()); // clearing the field remembers nothing
    EXPECT_EQ(KeyValueStore::standard().string(QStringLiteral("preview.studio/c1")), "http://localhost:3000");
    EXPECT_EQ(KeyValueStore::standard().string(QStringLiteral("preview.last")), "http://localhost:3000");

    model.turnEnded();
    EXPECT_EQ(model.previewTick(), 1);
    model.togglePreview();
    model.turnEnded(); // closed: no reload
    EXPECT_EQ(model.previewTick(), 1);

    // Another chat with nothing of its own takes the last address of any chat.
    SessionDetailModel& other = open(chat(base.id, QStringLiteral("c2")));
    other.togglePreview();
    EXPECT_EQ(other.previewAddress(), "http://localhost:3000");

    // A phone chat with nothing remembered anywhere opens empty.
    KeyValueStore::standard().remove(QStringLiteral("preview.last"));
    SessionDetailModel& phone = open(chat(QStringLiteral("phone"), QStringLiteral("p1")));
    phone.togglePreview();
    EXPECT_EQ(phone.previewAddress(), "");
    EXPECT_FALSE(phone.base());
}

TEST_F(SessionDetailModelTest, TheHandOffActivityCarriesTheChatAndItsDraft)
{
    Session s = chat(base.id, QStringLiteral("c1"), QStringLiteral("Fix login"));
    saveDraft(QString(2500, u'd'), s.chatKey());
    SessionDetailModel& model = open(s);
    model.appeared();
    const std::optional<UserActivity> current = ActivityCenter::shared().current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->type, DeepLinkHandler::chatActivityType());
    EXPECT_EQ(current->title, "Fix login");
    EXPECT_EQ(current->userInfo.value("sessionId").toString(), "studio/c1");
    EXPECT_EQ(current->userInfo.value("baseId").toString(), "studio");
    EXPECT_EQ(current->userInfo.value("remoteId").toString(), "c1");
    EXPECT_EQ(current->userInfo.value("draft").toString().size(), 2000);
    EXPECT_TRUE(KeyValueStore::standard().map(QStringLiteral("seenAt"))->contains("studio/c1"));

    // Another window continuing the activity opens the chat there.
    view->navigation().setPath({});
    ActivityCenter::shared().continueActivity(*current);
    EXPECT_EQ(view->navigation().chatOnScreen(), "studio/c1");

    model.disappeared();
    EXPECT_FALSE(ActivityCenter::shared().current());
}

TEST_F(SessionDetailModelTest, ADiscardedBranchTakesTheChatAway)
{
    Session s = chat(base.id, QStringLiteral("c1"));
    s.branch = QStringLiteral("tv/x");
    SessionDetailModel& model = open(s);
    server.reply("POST", "/sessions/c1/branch", FakeReply::ok(R"({"discarded":true})"));
    model.branch().choose(BranchMenuModel::Action::discard);
    model.branch().answerDiscard(true);
    ASSERT_TRUE(waitUntil([&] { return !content().session(QStringLiteral("studio/c1")); }));
    EXPECT_TRUE(view->navigation().path().isEmpty());
}

TEST_F(SessionDetailModelTest, ComingBackFromTheBackgroundIsNoticedOnce)
{
    SessionDetailModel& model = open(chat(base.id, QStringLiteral("c1")));
    int returned = 0;
    QObject::connect(&model, &SessionDetailModel::returnedToForeground, [&returned] { ++returned; });
    model.scenePhaseChanged(ContentView::ScenePhase::inactive);
    model.scenePhaseChanged(ContentView::ScenePhase::active);
    EXPECT_EQ(returned, 0);
    model.scenePhaseChanged(ContentView::ScenePhase::background);
    model.scenePhaseChanged(ContentView::ScenePhase::active);
    model.scenePhaseChanged(ContentView::ScenePhase::active);
    EXPECT_EQ(returned, 1);
}
