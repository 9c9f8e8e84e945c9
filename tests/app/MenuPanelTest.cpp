/*
 * Tests the status panel's model, its widget and its two menus against a fake home base, with the
 * process launcher, service manager, login item and dialogs replaced by fakes as well. A test
 * first writes settings and queues replies, then builds the status object and the model with
 * model(), and calls poll() to carry one refresh from the server through the status into the
 * model's texts. Settings such as the vault path decide which actions are offered even before a
 * poll, while the name, relay and chat texts need one. The widget and menu tests put views on the
 * same model and check that clicks come out as its signals or as login changes.
 */
#include "app/MenuPanel.h"
#include "app/MenuPanelModel.h"

#include "app/HomeBaseStatus.h"
#include "app/TrayIcon.h"
#include "core/LocalHomeBase.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/FakeLoginItem.h"
#include "support/FakeProcessLauncher.h"
#include "support/FakeServiceManager.h"
#include "support/ManualScheduler.h"
#include "support/ScriptedDialogFacade.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/Wait.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds the body of a /sessions answer from pairs of title and activity; a null activity leaves
// the field out. {"A", "working"} and {"B", nullptr} give
// {"sessions":[{"title":"A","activity":"working"},{"title":"B"}]}, and an empty list gives an
// empty array. Nothing is escaped, so a title must not hold a double quote or a backslash.
QByteArray sessions(const QList<std::pair<const char*, const char*>>& chats)
{
    QByteArray body = R"({"sessions":[)";
    for (qsizetype i = 0; i < chats.size(); ++i) {
        if (i > 0)
            body += ',';
        body += R"({"title":")" + QByteArray(chats[i].first) + '"';
        if (chats[i].second)
            body += R"(,"activity":")" + QByteArray(chats[i].second) + '"';
        body += '}';
    }
    return body + "]}";
}

const QByteArray kAboutNoRelay = R"({"name":"Studio"})";

class MenuPanelTest : public ::testing::Test
{
protected:
    // The fakes must be in place before model() builds the status object, which then finds the
    // fake server through the stored port.
    void SetUp() override
    {
        ProcessLauncher::setShared(&m_launcher);
        ServiceManager::setShared(&m_services);
        KeyValueStore::standard().setValue(QStringLiteral("port"), qint64(m_server.port()));
    }
    void TearDown() override
    {
        // The status object goes first, while the fake launcher and service manager are still the
        // shared ones.
        m_status.reset();
        ProcessLauncher::setShared(nullptr);
        ServiceManager::setShared(nullptr);
    }

    // In built-in mode this one setting moves the panel from offering setup to offering a change
    // of vault.
    void setVault() { KeyValueStore::standard().setValue(QStringLiteral("vaultPath"), m_home.path()); }
    // RELAY_ID is the entry that pairing hangs on; without it the panel offers no pairing link.
    void setRelayEnv()
    {
        writeTestFile(LocalHomeBase::builtInEnvPath(),
                      "TOKEN=t0k\nRELAY_URL=https://relay.example\nRELAY_ID=abc\n");
    }
    // An installed service is what puts the panel in external mode. Its environment names the fake
    // server's port, so polls reach the same server as in built-in mode.
    void useExternal()
    {
        m_services.setInstalled(true);
        m_services.setEnvironment({{QStringLiteral("PORT"), QString::number(m_server.port())},
                                   {QStringLiteral("RELAY_ID"), QStringLiteral("abc")}});
    }
    // Sets both answers that a poll reads. Calling it again replaces them, and the model shows the
    // change after the next poll().
    void serve(const QByteArray& about, const QByteArray& list)
    {
        m_server.reply("GET", "/about", FakeReply::ok(about));
        m_server.reply("GET", "/sessions", FakeReply::ok(list));
    }
    // Called by the test itself and not by SetUp, so that settings, service and login state can be
    // prepared first. The status object is made before the model, which is built on a reference to
    // it.
    MenuPanelModel& model()
    {
        m_status = std::make_unique<HomeBaseStatus>();
        m_model = std::make_unique<MenuPanelModel>(*m_status, m_login);
        return *m_model;
    }
    // Runs one refresh and waits for its callback. It needs model() to have been called, as that
    // creates m_status. A timeout fails the test, but the assertion leaves only this helper and
    // the test body goes on.
    void poll()
    {
        bool done = false;
        m_status->refresh([&done] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // Declared first, so it is destroyed after the other members; its path also serves as the
    // vault.
    TempHome m_home;
    ScopedManualScheduler m_clock;
    FakeProcessLauncher m_launcher;
    FakeServiceManager m_services;
    FakeLoginItem m_login;
    FakeHomeBase m_server;
    ScriptedDialogFacade m_dialogs;
    std::unique_ptr<HomeBaseStatus> m_status;
    std::unique_ptr<MenuPanelModel> m_model;
};

} // namespace

TEST_F(MenuPanelTest, BuiltInWithoutNotesFolderOffersSetupOnly)
{
    MenuPanelModel& panel = model();
    // Before the first poll nothing is known yet.
    EXPECT_FALSE(panel.reachable());
    EXPECT_EQ(panel.statusWord(), QStringLiteral("Checking…"));
    EXPECT_EQ(panel.chatsText(), QStringLiteral("—"));
    EXPECT_EQ(panel.name(), QStringLiteral("Home base"));

    EXPECT_TRUE(panel.setUpVisible());
    EXPECT_FALSE(panel.pairEnabled());
    EXPECT_FALSE(panel.restartEnabled());
    EXPECT_FALSE(panel.changeVaultVisible());
    EXPECT_EQ(panel.quitNote(), QStringLiteral("Quit stops the home base. Open at login keeps it running."));

    // Without a vault the refresh still completes and calls back, but it ends at the setup hint
    // without sending the server a single request.
    poll();
    EXPECT_EQ(panel.statusWord(), QStringLiteral("Not set up yet."));
    EXPECT_TRUE(m_server.requests().isEmpty());

    // A restart asked through a stale menu entry is refused while not set up.
    m_dialogs.answerNextAlert(QStringLiteral("Restart"));
    // The queued answer would confirm an alert if one came up, so the empty list shows that the
    // request stops before asking.
    panel.requestRestart();
    EXPECT_TRUE(m_dialogs.alerts().isEmpty());
}

TEST_F(MenuPanelTest, BuiltInAfterSetupOffersChangeOfVaultAndPairing)
{
    setVault();
    setRelayEnv();
    serve(R"({"name":"Studio","relay":{"url":"wss://relay.example","id":"abc","connected":true}})",
          sessions({{"Fix the build", "working"}, {"Notes", nullptr}}));
    MenuPanelModel& panel = model();
    // These four follow from the vault setting and the settings file alone, so they hold before
    // the first poll.
    EXPECT_FALSE(panel.setUpVisible());
    EXPECT_TRUE(panel.changeVaultVisible());
    EXPECT_TRUE(panel.pairEnabled());
    EXPECT_TRUE(panel.restartEnabled());

    QSignalSpy changed(&panel, &MenuPanelModel::changed);
    poll();
    EXPECT_GT(changed.size(), 0);
    EXPECT_TRUE(panel.reachable());
    EXPECT_EQ(panel.name(), QStringLiteral("Studio"));
    EXPECT_EQ(panel.statusWord(), QStringLiteral("Running"));
    EXPECT_EQ(panel.relayText(), QStringLiteral("Connected"));
    // The first number counts chats with an active state and the second counts all of them:
    // "Notes" has no activity, so it is open but not working.
    EXPECT_EQ(panel.chatsText(), QStringLiteral("1 working · 2 open"));
    EXPECT_EQ(panel.activeChatLines(), QStringList{QStringLiteral("· Fix the build")});

    QSignalSpy windows(&panel, &MenuPanelModel::windowRequested);
    // Changing the vault opens the same window as the first setup, hence the "setup" key for it
    // below.
    panel.changeVault();
    panel.openPair();
    panel.openMain();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows.at(0).at(0).toString(), QStringLiteral("setup"));
    EXPECT_EQ(windows.at(1).at(0).toString(), QStringLiteral("pair"));
    EXPECT_EQ(windows.at(2).at(0).toString(), QStringLiteral("main"));

    // Without a relay identity in the settings file there is no pairing link.
    writeTestFile(LocalHomeBase::builtInEnvPath(), "TOKEN=t0k\nRELAY_URL=https://relay.example\n");
    // No poll lies between the rewrite and this check: pairEnabled() goes by the file as it is now
    // and not by the last answer.
    EXPECT_FALSE(panel.pairEnabled());
}

TEST_F(MenuPanelTest, ExternalModeNeverOffersSetupAndKeepsTheServerOnQuit)
{
    // No vault is set here, and setup is still not offered: in external mode the vault setting
    // does not decide that.
    useExternal();
    MenuPanelModel& panel = model();
    EXPECT_FALSE(panel.setUpVisible());
    EXPECT_FALSE(panel.changeVaultVisible());
    EXPECT_TRUE(panel.restartEnabled());
    EXPECT_EQ(panel.quitNote(), QStringLiteral("The home base keeps running after Quit."));
}

TEST_F(MenuPanelTest, RelayRowAndUnreachableServerKeepLastValues)
{
    useExternal();
    const struct
    {
        QByteArray about;
        const char* relay;
    } cases[] = {
        {kAboutNoRelay, "Not set up"},
        {R"({"name":"S","relay":{"url":"u","id":"i","connected":false}})", "Not connected"},
        {R"({"name":"S","relay":{"url":"u","id":"i","connected":true}})", "Connected"},
    };
    MenuPanelModel& panel = model();
    for (const auto& c : cases) {
        serve(c.about, sessions({}));
        poll();
        EXPECT_EQ(panel.relayText(), QString::fromUtf8(c.relay)) << c.about.constData();
    }

    // The server goes away: gray, the problem as the status word, no chat count.
    m_server.reply("GET", "/about", FakeReply::withStatus(401));
    // Only /about is refused; /sessions still has its good answer, yet the chat count is dropped
    // too.
    poll();
    EXPECT_FALSE(panel.reachable());
    EXPECT_EQ(panel.statusWord(), QStringLiteral("The token was refused."));
    EXPECT_EQ(panel.chatsText(), QStringLiteral("—"));
    // A failed poll leaves the relay row alone. The value comes from the last case of the table,
    // so the connected case has to stay last.
    EXPECT_EQ(panel.relayText(), QStringLiteral("Connected"));
}

// "working" and "permission" count as active, and the comparison is case-sensitive: "Working" on C
// does not count and G has no activity. That leaves A, B, D, E and F, five of seven, of which the
// first three are listed in server order.
TEST_F(MenuPanelTest, FiveActiveChatsAreCountedButOnlyThreeListed)
{
    setVault();
    serve(kAboutNoRelay, sessions({{"A", "working"},
                                   {"B", "permission"},
                                   {"C", "Working"},
                                   {"D", "working"},
                                   {"E", "working"},
                                   {"F", "working"},
                                   {"G", nullptr}}));
    MenuPanelModel& panel = model();
    poll();
    EXPECT_EQ(panel.chatsText(), QStringLiteral("5 working · 7 open"));
    EXPECT_EQ(panel.activeChatLines(),
              (QStringList{QStringLiteral("· A"), QStringLiteral("· B"), QStringLiteral("· D")}));
}

TEST_F(MenuPanelTest, RestartIsConfirmedWithTheWorkingChatsNamed)
{
    EXPECT_EQ(MenuPanelModel::restartMessage(0),
              QStringLiteral("Phone chats drop for a few seconds and reconnect."));
    EXPECT_EQ(MenuPanelModel::restartMessage(1), QStringLiteral("1 chat is working. Its turn stops."));
    EXPECT_EQ(MenuPanelModel::restartMessage(2), QStringLiteral("2 chats are working. Their turns stop."));

    setVault();
    serve(kAboutNoRelay, sessions({{"A", "working"}}));
    MenuPanelModel& panel = model();
    // The poll is needed for the message: the number of working chats in the alert comes from the
    // last answer.
    poll();

    // Cancel: nothing happens.
    panel.requestRestart();
    ASSERT_EQ(m_dialogs.alerts().size(), 1);
    const DialogFacade::Alert alert = m_dialogs.alerts().first();
    EXPECT_EQ(alert.title, QStringLiteral("Restart the home base?"));
    EXPECT_EQ(alert.message, QStringLiteral("1 chat is working. Its turn stops."));
    ASSERT_EQ(alert.buttons.size(), 2);
    EXPECT_EQ(alert.buttons[0].title, QStringLiteral("Restart"));
    EXPECT_EQ(alert.buttons[0].role, DialogFacade::Role::destructive);
    EXPECT_EQ(alert.buttons[1].title, QStringLiteral("Cancel"));
    EXPECT_EQ(alert.buttons[1].role, DialogFacade::Role::cancel);
    EXPECT_TRUE(m_status->reachable());

    // Restart: the status object restarts the home base.
    m_dialogs.answerNextAlert(QStringLiteral("Restart"));
    panel.requestRestart();
    // The change shows at once, with no poll in between: the restart itself marks the base as
    // unreachable until it is heard from again.
    EXPECT_FALSE(m_status->reachable());
    EXPECT_EQ(panel.statusWord(), QStringLiteral("Restarting…"));
}

TEST_F(MenuPanelTest, OpenAtLoginFollowsWhatTheSystemReports)
{
    // Set before the model exists, to show that the first state is taken from the login item and
    // not from a default.
    m_login.setRegistered(true);
    MenuPanelModel& panel = model();
    EXPECT_TRUE(panel.launchAtLogin());

    panel.setOpenAtLogin(false);
    EXPECT_FALSE(panel.launchAtLogin());
    EXPECT_FALSE(m_login.isRegistered());
    EXPECT_FALSE(panel.loginProblem());

    // The system refuses: the toggle ends at the real state and the reason shows.
    m_login.setFailure(QStringLiteral("The autostart folder is not writable."));
    panel.setOpenAtLogin(true);
    // The refused request leaves the earlier unregistered state, and the model reports that and
    // not the value asked for.
    EXPECT_FALSE(panel.launchAtLogin());
    EXPECT_EQ(panel.loginProblem(), QStringLiteral("The autostart folder is not writable."));

    // A later success clears the reason.
    m_login.setFailure(std::nullopt);
    panel.setOpenAtLogin(true);
    EXPECT_TRUE(panel.launchAtLogin());
    EXPECT_FALSE(panel.loginProblem());
}

TEST_F(MenuPanelTest, OpenTheLogAsksForTheServersLogFile)
{
    MenuPanelModel& panel = model();
    // The spy sits on the status object, which exists only after model(). The model passes the
    // request on to it, and it emits the path for others to open.
    QSignalSpy opened(m_status.get(), &HomeBaseStatus::openFileRequested);
    panel.openLog();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), m_status->logPath());
}

TEST_F(MenuPanelTest, PanelWidgetRendersTheModelInBothThemes)
{
    setVault();
    setRelayEnv();
    serve(R"({"name":"Ada's <b>Desk</b>","relay":{"url":"u","id":"i","connected":false}})",
          sessions({{"A very long chat title that cannot possibly fit on one line of the panel", "working"},
                    {"Second", "permission"}}));
    MenuPanelModel& panel = model();
    // Polled before any widget exists, so each panel below must fill itself from the model's
    // present state when it is built, without waiting for a change signal.
    poll();

    for (const char* theme : {"dos", "pro"}) {
        // The look is chosen before the panel is built, and each round builds a new one.
        KeyValueStore::standard().setValue(QStringLiteral("themeMode"), QString::fromLatin1(theme));
        MenuPanel widget(panel);
        widget.show();
        EXPECT_EQ(widget.width(), MenuPanel::kWidth);
        const auto label = [&widget](const char* name) {
            return widget.findChild<QLabel*>(QString::fromLatin1(name))->text();
        };
        // Text from the server is shown as written, never as markup.
        EXPECT_EQ(widget.findChild<QLabel*>(QStringLiteral("name"))->textFormat(), Qt::PlainText);
        EXPECT_EQ(label("name"), QStringLiteral("Ada's <b>Desk</b>"));
        EXPECT_EQ(label("statusWord"), QStringLiteral("Running"));
        EXPECT_EQ(label("relay"), QStringLiteral("Not connected"));
        EXPECT_EQ(label("chats"), QStringLiteral("2 working · 2 open"));
        // The long title is cut to the panel's width and ends in an ellipsis, while the short one
        // below stays whole.
        EXPECT_TRUE(label("activeChat0").endsWith(QStringLiteral("…")));
        EXPECT_EQ(label("activeChat1"), QStringLiteral("· Second"));
        // The label for a third chat exists even when unused; with two active chats it is hidden.
        EXPECT_FALSE(widget.findChild<QLabel*>(QStringLiteral("activeChat2"))->isVisible());
        EXPECT_EQ(label("quitNote"),
                  QStringLiteral("Quit stops the home base. Open at login keeps it running."));

        // Hidden buttons are left out, so the list is what the user sees with a vault set: no
        // setup button, but one for changing the vault. The comparison pins the order too.
        QStringList buttons;
        for (QPushButton* button : widget.findChildren<QPushButton*>()) {
            if (button->isVisible())
                buttons.append(button->text());
        }
        EXPECT_EQ(buttons,
                  (QStringList{QStringLiteral("Open Dunmere"), QStringLiteral("Pair a phone…"),
                               QStringLiteral("Open the log"), QStringLiteral("Restart the home base…"),
                               QStringLiteral("Change the vault…"), QStringLiteral("Quit Dunmere")}));
        EXPECT_FALSE(widget.grab().isNull());
        widget.grab().save(QStringLiteral("/tmp/menu-panel-%1.png").arg(QString::fromLatin1(theme)));
    }
}

// Chat titles come from the home base: a tool tip shows them as written and loads nothing they
// name (Qt reads a tool tip that looks like markup as rich text).
TEST_F(MenuPanelTest, OutsideTextInToolTipsIsPlain)
{
    setVault();
    const QByteArray title = "<img src=file:///tmp/dunmere-probe.png>Chat <b>bold</b> & co";
    serve(kAboutNoRelay, sessions({{title.constData(), "working"}}));
    MenuPanelModel& panel = model();
    poll();
    // Imitates how Qt shows a tool tip: text that looks like markup is parsed as HTML, other text
    // is taken literally. The result is what the user would see, whichever form the panel hands
    // over.
    const auto shownAs = [](const QString& tip) {
        auto* doc = new QTextDocument;
        if (Qt::mightBeRichText(tip))
            doc->setHtml(tip);
        else
            doc->setPlainText(tip);
        return std::unique_ptr<QTextDocument>(doc);
    };

    MenuPanel widget(panel);
    widget.show();
    const QString tip = widget.findChild<QLabel*>(QStringLiteral("activeChat0"))->toolTip();
    const auto shown = shownAs(tip);
    EXPECT_EQ(shown->toPlainText(), QStringLiteral("· ") + QString::fromUtf8(title));
    // If the title were parsed as markup, the document would hold an image and write it out as a
    // tag. Literal text comes out with its angle bracket escaped, so the search finds nothing.
    EXPECT_FALSE(shown->toHtml().contains(QStringLiteral("<img")));

    TrayIcon tray(panel);
    const auto trayShown = shownAs(tray.systemTrayIcon()->toolTip());
    EXPECT_EQ(trayShown->toPlainText(), QStringLiteral("Dunmere · Running"));
}

TEST_F(MenuPanelTest, PanelWidgetForwardsClicksAndShowsTheRealLoginState)
{
    MenuPanelModel& panel = model();
    MenuPanel widget(panel);
    // The panel must be shown, as isVisible() is false for a child of a window that is not on
    // screen.
    widget.show();
    QSignalSpy acting(&widget, &MenuPanel::aboutToAct);
    QSignalSpy windows(&panel, &MenuPanelModel::windowRequested);
    QSignalSpy quit(&panel, &MenuPanelModel::quitRequested);
    for (QPushButton* button : widget.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Set up this computer…") ||
            button->text() == QStringLiteral("Quit Dunmere"))
            button->click();
        if (button->text() == QStringLiteral("Pair a phone…") ||
            button->text() == QStringLiteral("Restart the home base…")) {
            EXPECT_FALSE(button->isEnabled());
        }
    }
    // One signal for each of the two clicks, setup and quit; pairing and restart are disabled
    // without a vault and are not clicked.
    EXPECT_EQ(acting.size(), 2);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.at(0).at(0).toString(), QStringLiteral("setup"));
    EXPECT_EQ(quit.size(), 1);

    auto* toggle = widget.findChild<QCheckBox*>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isChecked());
    m_login.setFailure(QStringLiteral("Refused."));
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    // The click ticks the box and the refusal unticks it again. A single call shows that setting
    // the box back does not send a second request.
    EXPECT_EQ(m_login.registerCalls(), 1);
    auto* problem = widget.findChild<QLabel*>(QStringLiteral("loginProblem"));
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->text(), QStringLiteral("Refused."));
}

TEST_F(MenuPanelTest, MenusOfferTheSameActions)
{
    setVault();
    MenuPanelModel& panel = model();
    // The menus are declared before the objects that fill them, so they outlive them.
    QMenu trayMenu;
    QMenu windowMenu;
    MenuPanelMenu tray(panel, &trayMenu, MenuPanelMenu::Variant::tray);
    MenuPanelMenu window(panel, &windowMenu, MenuPanelMenu::Variant::mainWindow);

    QStringList trayItems;
    for (QAction* action : trayMenu.actions()) {
        if (!action->isSeparator())
            trayItems.append(action->text());
    }
    EXPECT_EQ(trayItems,
              (QStringList{QStringLiteral("Show Status…"), QStringLiteral("Open Dunmere"),
                           QStringLiteral("Pair a phone…"), QStringLiteral("Open the log"),
                           QStringLiteral("Restart the home base…"), QStringLiteral("Change the vault…"),
                           QStringLiteral("Open at login"), QStringLiteral("Quit Dunmere")}));

    QSignalSpy windows(&panel, &MenuPanelModel::windowRequested);
    for (QAction* action : windowMenu.actions()) {
        // In the window's menu bar every item has an access key.
        if (!action->isSeparator()) {
            // Looks for a single ampersand that is followed by another character. A doubled one is
            // how Qt writes a literal ampersand and does not count: "&Pair" matches, "A && B" does
            // not.
            EXPECT_TRUE(action->text().contains(QRegularExpression(QStringLiteral("(^|[^&])&[^&]"))))
                << action->text().toStdString();
        }
        // text() returns a copy, so removing the access key marks for the comparison leaves the
        // action's own label as it is.
        if (action->text().remove(u'&') == QStringLiteral("Change the vault…"))
            action->trigger();
        if (action->text().remove(u'&') == QStringLiteral("Open at login")) {
            EXPECT_TRUE(action->isCheckable());
            action->trigger();
        }
    }
    // Only the vault item asks for a window; the login item changes the registration directly.
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.at(0).at(0).toString(), QStringLiteral("setup"));
    EXPECT_TRUE(m_login.isRegistered());
}
