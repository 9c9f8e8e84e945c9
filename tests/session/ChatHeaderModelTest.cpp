#include "session/ChatHeaderModel.h"

#include "SessionTestSupport.h"
#include "main/ChatNaming.h"
#include "session/ChatAlert.h"
#include "session/ChatRef.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class ChatHeaderModelTest : public ::testing::Test, public ChatScreenFixture
{
protected:
    void TearDown() override { ChatNaming::setPhoneNamer({}); }

    ChatHeaderModel& open(const Session& chat)
    {
        list({chat});
        m_ref = std::make_unique<ChatRef>(content(), chat.chatKey());
        // The list keeps no messages: the screen holds them.
        m_ref->update([&chat](Session& s) { s.messages = chat.messages; });
        m_header = std::make_unique<ChatHeaderModel>(*m_ref);
        return *m_header;
    }
    QString title() const { return listed(m_ref->key()).title; }
    std::optional<QString> error() const { return m_header->renameError().text(); }
    // Waits for the answer, whose failure text waits for the pause, then lets the pause pass.
    void settle()
    {
        ASSERT_TRUE(waitUntil([this] { return clock->pendingCount() > 0; }));
        clock->advance(ChatHeaderModel::kErrorPause);
    }

    std::unique_ptr<ChatRef> m_ref;
    std::unique_ptr<ChatHeaderModel> m_header;
};

} // namespace

TEST_F(ChatHeaderModelTest, NothingToNameWaitsAMomentAndSendsNothing)
{
    Session s = chat(base.id, QStringLiteral("c1"));
    s.messages = {message(MessageRole::status, "connected"), message(MessageRole::stdin, "  \n "),
                  message(MessageRole::system, "Auto mode.")};
    ChatHeaderModel& header = open(s);
    header.nameFromContext();
    EXPECT_FALSE(error());
    EXPECT_FALSE(header.isNaming());
    clock->advance(399ms);
    EXPECT_FALSE(error());
    clock->advance(1ms);
    EXPECT_EQ(error(), "Nothing to name yet.");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ChatHeaderModelTest, NamingSendsTheLastFortyLinesCutAndTakesTheBasesTitle)
{
    Session s = chat(base.id, QStringLiteral("c1"), QStringLiteral("Old"));
    for (int i = 0; i < 60; ++i)
        s.messages.append(message(i % 2 ? MessageRole::stdout : MessageRole::stdin, QString::number(i)));
    s.messages[45].text = QStringLiteral(" ");
    s.messages.append(message(MessageRole::stdout, QString(1500, u'x')));
    s.messages.append(message(MessageRole::system, "Switched"));
    server.reply("POST", "/sessions/c1/name",
                 FakeReply::ok(R"({"title":"Fix the tests","error":"ignored"})"));
    ChatHeaderModel& header = open(s);
    header.nameFromContext();
    EXPECT_TRUE(header.isNaming());
    EXPECT_EQ(header.titleText(), "Naming…");
    EXPECT_EQ(header.titleAccessibleName(), "Naming this chat");
    header.nameFromContext(); // a second run does nothing while one is under way
    ASSERT_TRUE(waitUntil([&] { return !header.isNaming(); }));

    EXPECT_EQ(title(), "Fix the tests");
    EXPECT_FALSE(error());
    ASSERT_EQ(server.requests("/sessions/c1/name").size(), 1);
    const QJsonArray history = lastBody("/sessions/c1/name").value("history").toArray();
    ASSERT_EQ(history.size(), 40);
    EXPECT_EQ(history.first().toObject().value("text").toString(), "21");
    EXPECT_EQ(history[24].toObject().value("text").toString(), " "); // blank lines go too
    EXPECT_EQ(history.last().toObject().value("role").toString(), "stdout");
    EXPECT_EQ(history.last().toObject().value("text").toString().size(), 1200);
}

TEST_F(ChatHeaderModelTest, NamingFailuresShowAfterThePauseAndKeepTheTitle)
{
    struct Case
    {
        FakeReply reply;
        QString text;
    } cases[] = {
        {FakeReply::ok(R"({"error":"Busy"})"), "Busy"},
        {FakeReply::ok("{}"), "The home base said no."},
        {FakeReply::ok("not json"), "The home base said no."},
        {FakeReply::withStatus(201, R"({"title":"New"})"), "The home base said no."},
        {FakeReply::withStatus(500, R"({"error":"Model down"})"), "Model down"},
    };
    for (const Case& c : cases) {
        Session s = chat(base.id, QStringLiteral("c1"), QStringLiteral("Old"));
        s.messages = {message(MessageRole::stdin, "hello")};
        server.reply("POST", "/sessions/c1/name", c.reply);
        ChatHeaderModel& header = open(s);
        header.nameFromContext();
        EXPECT_TRUE(header.isNaming());
        settle();
        EXPECT_EQ(error(), c.text) << c.text.toStdString();
        EXPECT_FALSE(header.isNaming());
        EXPECT_EQ(title(), "Old");
        server.clearLog();
    }
}

TEST_F(ChatHeaderModelTest, RenameSendsTheTitleAsTypedAndShowsTheBasesVersion)
{
    server.reply("POST", "/sessions/c1/title", FakeReply::ok(R"({"title":"Tidy"})"));
    ChatHeaderModel& header = open(chat(base.id, QStringLiteral("c1"), QStringLiteral("Old")));
    header.openRename();
    EXPECT_TRUE(header.isRenaming());
    EXPECT_EQ(header.renameDraft(), "Old");
    header.answerRename(ChatHeaderModel::RenameChoice::save, QStringLiteral("  Tidy up  "));
    EXPECT_FALSE(header.isRenaming());
    ASSERT_TRUE(waitUntil([&] { return title() == "Tidy"; }));
    EXPECT_EQ(lastBody("/sessions/c1/title").value("title").toString(), "  Tidy up  ");

    server.reply("POST", "/sessions/c1/title", FakeReply::withStatus(409, R"({"error":"Taken"})"));
    header.rename(QStringLiteral("Other"));
    ASSERT_TRUE(waitUntil([&] { return error().has_value(); }));
    EXPECT_EQ(error(), "Taken"); // at once, without the pause
    EXPECT_EQ(title(), "Tidy");

    header.renameError().clear();
    bases.first().id = QStringLiteral("elsewhere");
    content().reloadBases();
    header.rename(QStringLiteral("x"));
    EXPECT_EQ(error(), "Set the home base's address in Settings first.");
}

TEST_F(ChatHeaderModelTest, APhoneChatIsNamedAndRenamedOnTheDevice)
{
    Session s = chat(QStringLiteral("phone"), QStringLiteral("p1"), QStringLiteral("New chat"));
    s.messages = {message(MessageRole::stdin, QString(1500, u'a')), message(MessageRole::stdout, "ok")};
    ChatNaming::History asked;
    ChatNaming::setPhoneNamer([&asked](const ChatNaming::History& history, QObject*, auto done) {
        asked = history;
        done(QStringLiteral("Groceries"));
    });
    ChatHeaderModel& header = open(s);
    header.nameFromContext();
    EXPECT_EQ(title(), "Groceries");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.first().second.size(), 1500); // whole, not cut

    header.rename(QStringLiteral("Shopping"));
    EXPECT_EQ(title(), "Shopping");
    EXPECT_FALSE(error());

    ChatNaming::setPhoneNamer([](const ChatNaming::History&, QObject*, auto done) { done(std::nullopt); });
    header.nameFromContext();
    EXPECT_TRUE(header.isNaming());
    clock->advance(ChatHeaderModel::kErrorPause);
    EXPECT_EQ(
        error(),
        "Claude could not name it. Check the Claude API key in the keyring (account anthropic-api-key).");
    EXPECT_FALSE(header.isNaming());
    EXPECT_EQ(title(), "Shopping");
}

TEST_F(ChatHeaderModelTest, TheDeskCaptionSaysSinceWhenItCan)
{
    Session s = chat(base.id, QStringLiteral("c1"));
    s.atDesk = true;
    ChatHeaderModel& header = open(s);
    EXPECT_TRUE(header.atDesk());
    EXPECT_EQ(header.deskSinceText(), "AT THE DESK");
    m_ref->update(
        [](Session& c) { c.deskAt = QDateTime(QDate(2026, 1, 2), QTime(9, 5), Qt::LocalTime).toUTC(); });
    EXPECT_TRUE(header.deskSinceText().startsWith("AT THE DESK · since "));
    EXPECT_TRUE(header.deskSinceText().contains("9")) << header.deskSinceText().toStdString();
}
