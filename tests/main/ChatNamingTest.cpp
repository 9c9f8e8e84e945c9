/*
 * Checks how ChatNaming gets a title for a chat, either from its home base over HTTP or from a
 * registered phone namer. nameChat marks the listed chat as naming, sends its saved history, and
 * clears the mark when an answer or a failure comes in; the result is a new title or one error
 * sentence in the ContentModel. The tests follow that mark to know when a run has ended. A manual
 * clock controls how long a fresh title stays marked.
 */
#include "main/ChatNaming.h"

#include "core/ChatHistory.h"
#include "core/SessionCache.h"
#include "main/ContentModel.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/FakeWidgetCenter.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

StreamMessage message(MessageRole role, const QString& text)
{
    StreamMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    return m;
}

class ChatNamingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the model exists and taken back after it is gone, so the model never outlives
        // the widget center it may use.
        WidgetCenter::setShared(&m_widgets);
        m_base.id = QStringLiteral("name-") + HomeBase::newId().left(8);
        m_base.name = QStringLiteral("Studio");
        m_base.host = QStringLiteral("127.0.0.1");
        m_base.port = QString::number(m_server.port());
        m_base.token = QStringLiteral("tok");
        // The model asks for its bases through this function, so it reads m_base as it is at that
        // moment, and the fixture has to outlive the model.
        m_content = std::make_unique<ContentModel>([this] { return QList<HomeBase>{m_base}; });
        m_naming = std::make_unique<ChatNaming>(*m_content);
    }
    void TearDown() override
    {
        // The phone namer is static and may hold references to a test's locals, so it must not
        // carry over to the next test. After that, naming goes before the content it was built on.
        ChatNaming::setPhoneNamer({});
        m_naming.reset();
        m_content.reset();
        WidgetCenter::setShared(nullptr);
    }
    // A chat with messages, saved as its history the way the chat screen saves them; the listed
    // chat carries none.
    Session chat(const QString& baseId, const QString& id, QList<StreamMessage> messages = {})
    {
        Session s;
        s.baseId = baseId;
        s.remoteId = id;
        s.title = QStringLiteral("Old");
        s.messages = messages;
        saveHistory(messages, s.chatKey());
        return s;
    }
    // Looks the chat up again on each call, since the Session a test holds doesn't follow changes
    // in the model. The chat has to be in the list, because the result is dereferenced unchecked.
    Session listed(const Session& s) const { return *m_content->session(s.chatKey()); }
    void nameAndWait(const Session& s)
    {
        m_naming->nameChat(listed(s));
        // The mark has to be set before nameChat returns; otherwise the wait below could end
        // before the run had begun.
        EXPECT_TRUE(listed(s).naming);
        EXPECT_TRUE(waitUntil([&] { return !listed(s).naming; }));
    }
    // Needs at least one logged request, as last() on an empty list is not allowed.
    QJsonArray sentHistory() const
    {
        const FakeRequest r = m_server.requests().last();
        return QJsonDocument::fromJson(r.body).object().value("history").toArray();
    }

    TempHome m_home;
    ScopedManualScheduler m_clock;
    FakeWidgetCenter m_widgets;
    FakeHomeBase m_server;
    HomeBase m_base;
    std::unique_ptr<ContentModel> m_content;
    std::unique_ptr<ChatNaming> m_naming;
};

} // namespace

TEST_F(ChatNamingTest, TitleFromTheBaseIsAppliedSavedAndMarkedForThreeSeconds)
{
    // Two of these four lines are sent. The status line and the one with nothing but white space
    // are left out, while "  done  " keeps its spaces.
    const Session s =
        chat(m_base.id, "c1",
             {message(MessageRole::stdin, "fix the build"), message(MessageRole::status, "working"),
              message(MessageRole::stdout, "  done  "), message(MessageRole::stdout, " \n ")});
    m_content->setSessions({s});
    // On a 200 with a title, an error in the same answer is ignored.
    m_server.reply("POST", "/sessions/c1/name", FakeReply::ok(R"({"title":"Build fix","error":"ignored"})"));
    nameAndWait(s);

    const FakeRequest sent = m_server.requests().last();
    EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    const QJsonArray history = sentHistory();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].toObject().value("role").toString(), "stdin");
    EXPECT_EQ(history[1].toObject().value("text").toString(), "  done  ");

    EXPECT_EQ(listed(s).title, "Build fix");
    EXPECT_TRUE(listed(s).justNamed);
    EXPECT_FALSE(m_content->addError());
    EXPECT_EQ(SessionCache::load().first().title, "Build fix");
    // 2999 ms is still inside the three seconds, and one more makes 3000, the moment the mark has
    // to go.
    m_clock->advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(listed(s).justNamed);
    m_clock->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(listed(s).justNamed);
}

TEST_F(ChatNamingTest, LastFortyLinesEachCutTo1200Characters)
{
    QList<StreamMessage> messages;
    for (int i = 0; i < 45; ++i)
        messages.append(message(MessageRole::stdin, QStringLiteral("m%1").arg(i)));
    // Flags and accented letters are one character each however many code units they take.
    messages.append(message(MessageRole::stdout, QString(1500, u'x')));
    messages.append(message(MessageRole::stdout, QString::fromUtf8("e\xCC\x81").repeated(1300)));
    const Session s = chat(m_base.id, "c2", messages);
    m_content->setSessions({s});
    m_server.reply("POST", "/sessions/c2/name", FakeReply::ok(R"({"title":"T"})"));
    nameAndWait(s);
    const QJsonArray history = sentHistory();
    // 45 short lines and 2 long ones make 47, so the last 40 start at m7. The 1500 x's are cut to
    // 1200 code units, while 1200 of the accented letters take two units each and come to 2400.
    ASSERT_EQ(history.size(), 40);
    EXPECT_EQ(history[0].toObject().value("text").toString(), "m7");
    EXPECT_EQ(history[38].toObject().value("text").toString().size(), 1200);
    EXPECT_EQ(history[39].toObject().value("text").toString().size(), 2400);
}

TEST_F(ChatNamingTest, FailuresEndInOneSentenceAndKeepTheTitle)
{
    // An error text from the base is shown as it is, and other answers without a usable title
    // share one sentence. A title counts on a 200 but not on a 500.
    struct Case
    {
        const char* name;
        FakeReply reply;
        QString sentence;
    } cases[] = {
        {"404 with error", FakeReply::withStatus(404, R"({"error":"No such chat"})"), "No such chat"},
        {"500 not json", FakeReply::withStatus(500, "oops"), "Couldn't name that chat."},
        {"title on 500", FakeReply::withStatus(500, R"({"title":"Nope"})"), "Couldn't name that chat."},
        {"200 without title", FakeReply::ok(R"({})"), "Couldn't name that chat."},
        {"dropped", FakeReply::failing(FakeReply::Fault::drop), "Can't reach Studio."},
    };
    for (const Case& c : cases) {
        const Session s = chat(m_base.id, "c3");
        m_content->setSessions({s});
        m_content->setAddError(std::nullopt);
        m_server.reply("POST", "/sessions/c3/name", c.reply);
        nameAndWait(s);
        EXPECT_EQ(m_content->addError(), c.sentence) << c.name;
        EXPECT_EQ(listed(s).title, "Old") << c.name;
        // An empty transcript still asks: the base decides.
        EXPECT_TRUE(sentHistory().isEmpty()) << c.name;
    }
}

TEST_F(ChatNamingTest, GoneBaseUnsafeIdAndRunningNamingSendNothing)
{
    const Session gone = chat(QStringLiteral("other"), "c4");
    const Session unsafe = chat(m_base.id, "..");
    m_content->setSessions({gone, unsafe});
    m_naming->nameChat(gone);
    ASSERT_TRUE(waitUntil([&] { return !listed(gone).naming; }));
    EXPECT_EQ(m_content->addError(), "That chat's home base is gone from Settings.");
    m_naming->nameChat(unsafe);
    ASSERT_TRUE(waitUntil([&] { return !listed(unsafe).naming; }));
    EXPECT_EQ(m_content->addError(), "Couldn't name that chat.");

    Session running = chat(m_base.id, "c5");
    // A chat already marked as naming is skipped without an error, so a second call can't start a
    // second request.
    running.naming = true;
    m_content->setSessions({running});
    m_content->setAddError(std::nullopt);
    m_naming->nameChat(running);
    EXPECT_FALSE(m_content->addError());
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(ChatNamingTest, PhoneChatsAskThePhoneNamerWithWholeMessages)
{
    // A system line is not something to name a chat by, so this history counts as empty and the
    // error is there as soon as the call returns.
    const Session empty = chat(QStringLiteral("phone"), "p0", {message(MessageRole::system, "hello")});
    const Session full =
        chat(QStringLiteral("phone"), "p1", {message(MessageRole::stdin, QString(1500, u'y'))});
    m_content->setSessions({empty, full});

    m_naming->nameChat(empty);
    EXPECT_EQ(m_content->addError(), "Nothing to name yet.");

    // No namer registered: the chat cannot be named. The listed chat's transcript is its history.
    m_naming->nameChat(listed(full));
    ASSERT_TRUE(waitUntil([&] { return !listed(full).naming; }));
    EXPECT_EQ(
        m_content->addError(),
        "Claude could not name it. Check the Claude API key in the keyring (account anthropic-api-key).");

    ChatNaming::History seen;
    ChatNaming::setPhoneNamer([&](const ChatNaming::History& history, QObject*, auto done) {
        seen = history;
        done(QStringLiteral("Phone title"));
    });
    m_naming->nameChat(listed(full));
    ASSERT_TRUE(waitUntil([&] { return !listed(full).naming; }));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].first, "stdin");
    // The full 1500 characters arrive: the cut to 1200 applies to what is sent to a base, not to
    // the phone namer.
    EXPECT_EQ(seen[0].second.size(), 1500);
    EXPECT_EQ(listed(full).title, "Phone title");
    EXPECT_FALSE(listed(full).naming);
}

TEST_F(ChatNamingTest, ChatClosedMeanwhileGetsNoTitleButTheListIsSaved)
{
    const Session s = chat(m_base.id, "c6");
    const Session other = chat(m_base.id, "c7");
    m_content->setSessions({s, other});
    bool answered = false;
    // Closes the chat between the request and its answer. The cache key is removed after the list
    // has changed, so if it turns up again, the late answer led to a save.
    m_server.handle("POST", "/sessions/c6/name", [&](const FakeRequest&, FakeHomeBase::Responder respond) {
        m_content->setSessions({other});
        KeyValueStore::standard().remove(QStringLiteral("sessionCache"));
        respond(FakeReply::ok(R"({"title":"Late"})"));
        answered = true;
    });
    m_naming->nameChat(listed(s));
    ASSERT_TRUE(waitUntil(
        [&] { return answered && KeyValueStore::standard().contains(QStringLiteral("sessionCache")); }));
    EXPECT_EQ(m_content->sessions().first().title, "Old");
    // Runs past the three seconds of the fresh title mark, to show that no timer brings the closed
    // chat back.
    m_clock->advance(std::chrono::seconds(3));
    EXPECT_FALSE(m_content->session(s.chatKey()));
}
