/*
 * Drives a phone-alone chat through the real main window: a draft goes from the composer to the
 * registered agent, on to a fake Messages API, and comes back as transcript rows, a permission
 * card or a changed note. Answers are queued before the message that needs them is sent, and the
 * tests wait on screen state because replies arrive asynchronously. Services, endpoint, agent
 * registry and vault root are process-wide, so the fixture or the test itself resets them.
 */
#include "app/ContentViewWidget.h"
#include "app/MacCommands.h"
#include "app/MacRootView.h"
#include "app/MainWindow.h"
#include "core/PhoneAgent.h"
#include "main/ContentView.h"
#include "phone/PhoneChatFiles.h"
#include "phone/PhoneClaude.h"
#include "phone/PhoneSecret.h"
#include "phone/PhoneServices.h"
#include "phone/VaultState.h"
#include "session/ChatComposer.h"
#include "session/ChatStream.h"
#include "session/PermissionCard.h"
#include "session/SessionDetailModel.h"
#include "session/SessionDetailView.h"
#include "session/TranscriptModel.h"
#include "support/BaseListEnvironment.h"
#include "support/FakeMessagesApi.h"
#include "support/ScriptedDialogFacade.h"
#include "support/Wait.h"
#include "support/ArtefactFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A phone-alone chat in the real main window: its agent is the one the app registers at start, and
// it talks to a fake Messages API on a loopback port with a key in an in-memory keychain.
class PhoneChatScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MacCommands::shared().setSectionLabels({});
        // Services and endpoint are set before the window exists, so no chat can start with the
        // default endpoint.
        PhoneServices::install();
        ASSERT_TRUE(PhoneClaude::setEndpointForTesting(m_api.endpoint()));
        m_window = std::make_unique<MainWindow>(MacCommands::shared(), nullptr);
        m_window->resize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight);
        m_window->show();
        QCoreApplication::processEvents();
        m_root = m_window->findChild<MacRootView*>();
        // A fatal failure here makes GoogleTest skip the test body, which is why view() and
        // content() can dereference `m_root` without a check.
        ASSERT_TRUE(m_root);
    }
    // The window and its pending deletions go first, while the services its chat uses are still
    // installed. Chat files are flushed after that, and only then are the endpoint, services and
    // registry reset. `m_root` dangles once the window is gone.
    void TearDown() override
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PhoneChatFiles::flush();
        PhoneClaude::setEndpointForTesting({});
        PhoneServices::uninstall();
        PhoneAgentRegistry::reset();
    }

    ContentView& view() const { return m_root->content(); }
    ContentViewWidget& content() const { return *m_root->contentWidget(); }

    // The session must be in the model before the path names its key. Returns null when the page
    // that opens is not a chat, so callers assert the result.
    SessionDetailView* openChat()
    {
        Session s;
        s.baseId = QStringLiteral("phone");
        s.remoteId = QStringLiteral("p1");
        s.title = QStringLiteral("On this computer");
        s.model = QStringLiteral("claude-sonnet-5-5");
        s.models = phoneModels();
        s.modelLabel = QStringLiteral("Sonnet 5.5");
        view().model().setSessions({s});
        view().navigation().setPath({Route::chat(s.chatKey())});
        QCoreApplication::processEvents();
        return qobject_cast<SessionDetailView*>(content().currentPage());
    }

    // The newest reply row of the chat's transcript.
    static std::optional<QString> lastReply(const SessionDetailView& screen)
    {
        // Walks back from the end, so rows of other roles after the last reply are passed over. An
        // empty transcript starts at -1 and yields nullopt, which compares unequal to any text in
        // the waits below.
        const TranscriptModel& rows = screen.model().transcript();
        for (int i = rows.messageCount() - 1; i >= 0; --i) {
            if (rows.message(i)->role == MessageRole::stdout)
                return rows.message(i)->text;
        }
        return std::nullopt;
    }

    BaseListEnvironment m_env;
    ScriptedDialogFacade m_dialogs;
    FakeMessagesApi m_api;
    std::unique_ptr<MainWindow> m_window;
    MacRootView* m_root = nullptr;
};

} // namespace

TEST_F(PhoneChatScreenTest, AMessageInAPhoneChatIsAnsweredByTheAgentOnThisComputer)
{
    const QPointer<SessionDetailView> screen = openChat();
    ASSERT_TRUE(screen);

    // Without a key the agent says where to add one.
    screen->model().composer().setDraft(QStringLiteral("What is next?"));
    screen->model().composer().send();
    ASSERT_TRUE(waitUntil([&] { return lastReply(*screen).has_value(); }, 10000));
    EXPECT_EQ(*lastReply(*screen),
              QStringLiteral("No Claude API key on this computer. Keep one in the keyring under the account "
                             "anthropic-api-key."));
    // The missing key is noticed before anything is sent.
    EXPECT_TRUE(m_api.requests().isEmpty());

    // The key is added while the chat stays open, so the agent has to look it up again for the
    // next message.
    m_env.keychain.insert({QString::fromLatin1(kPhoneSecretService),
                           QString::fromLatin1(PhoneClaude::kApiKeyAccount),
                           false,
                           {}},
                          "sk-test");
    m_api.enqueue(
        FakeSse::textAnswer(QStringLiteral("Call Ann about the garden plan, then water the beds.")));
    screen->model().composer().setDraft(QStringLiteral("And after that?"));
    screen->model().composer().send();
    // Waits for the exact text: the explanation from the first turn is already a reply, so
    // has_value() would be true at once.
    ASSERT_TRUE(waitUntil(
        [&] {
            return lastReply(*screen) ==
                   QStringLiteral("Call Ann about the garden plan, then water the beds.");
        },
        10000));
    ASSERT_EQ(m_api.requests().size(), 1);
    // The transcript holds two user messages and the local explanation by now. Only the user
    // messages are sent, hence two entries and not three.
    EXPECT_EQ(m_api.body(0).value("model"), "claude-sonnet-5-5");
    // The whole conversation goes along: the unanswered first message too.
    EXPECT_EQ(m_api.body(0).value("messages").toArray().size(), 2);

    // The turn's end reaches the screen: the typing row goes.
    ASSERT_TRUE(waitUntil([&] { return !screen->model().stream().isTypingVisible(); }));
    // The picture is taken after the typing row has gone, so it shows the finished turn.
    const QString shot = artefactFolder() + QStringLiteral("/phone-chat.png");
    EXPECT_TRUE(m_window->grab().save(shot)) << shot.toStdString();
}

TEST_F(PhoneChatScreenTest, AWriteToolAsksOnTheScreenAndRunsWhenAllowed)
{
    QTemporaryDir vault;
    QDir().mkpath(vault.path() + QStringLiteral("/1 Projects"));
    QFile note(vault.path() + QStringLiteral("/1 Projects/Garden.md"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("---\nphase: g\n---\n- [ ] Call Ann\n");
    // Closing writes the buffered text to disk before the agent reads the note, and lets the same
    // QFile be reopened later.
    note.close();
    VaultState::setCachedRoot(vault.path());
    m_env.keychain.insert({QString::fromLatin1(kPhoneSecretService),
                           QString::fromLatin1(PhoneClaude::kApiKeyAccount),
                           false,
                           {}},
                          "sk-test");
    // Two answers for one turn: the first asks for the tool, with a path relative to the vault and
    // the full line to tick; the second is used up once the tool's result has been sent back.
    m_api.enqueue(FakeSse::toolAnswer(QStringLiteral("m1"), QStringLiteral("mark_done"),
                                      {{"path", "1 Projects/Garden.md"}, {"line", "- [ ] Call Ann"}},
                                      QStringLiteral("I'll tick it.")));
    m_api.enqueue(FakeSse::textAnswer(QStringLiteral("Ticked: Call Ann.")));

    const QPointer<SessionDetailView> screen = openChat();
    ASSERT_TRUE(screen);
    screen->model().composer().setDraft(QStringLiteral("Tick Call Ann"));
    screen->model().composer().send();
    ASSERT_TRUE(waitUntil(
        [&] { return screen->permissionCards()->findChildren<PermissionCard*>().size() == 1; }, 10000));
    PermissionCard* card = screen->permissionCards()->findChild<PermissionCard*>();
    // A card can exist before it is shown, so its visibility is awaited separately before the
    // screenshot and the click.
    ASSERT_TRUE(waitUntil([&] { return card->isVisible(); }));
    const QString asked = artefactFolder() + QStringLiteral("/phone-chat-ask.png");
    EXPECT_TRUE(m_window->grab().save(asked)) << asked.toStdString();

    card->allowButton()->click();
    // Both answers of the turn end up in a single reply row, joined by a blank line.
    ASSERT_TRUE(waitUntil(
        [&] { return lastReply(*screen) == QStringLiteral("I'll tick it.\n\nTicked: Call Ann."); }, 10000));
    // By the time the final text is there the tool has run, so the note can be read without
    // another wait.
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_TRUE(note.readAll().contains("- [x] Call Ann"));
    // One request carries the message, the other the tool's result.
    EXPECT_EQ(m_api.requests().size(), 2);
    // The root would otherwise still point at the temporary folder, which is removed when this
    // test returns.
    VaultState::setCachedRoot(std::nullopt);
}
