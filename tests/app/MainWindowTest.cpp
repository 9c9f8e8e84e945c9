#include "app/MainWindow.h"

#include "app/ContentViewWidget.h"
#include "app/HomeBaseStatus.h"
#include "app/MacCommands.h"
#include "app/MacRootView.h"
#include "app/PairWindow.h"
#include "app/SetupWindow.h"
#include "core/LocalHomeBase.h"
#include "core/SessionCache.h"
#include "main/ContentView.h"
#include "main/DeepLinkHandler.h"
#include "main/RefreshLoop.h"
#include "app/PageHost.h"
#include "mission/MissionControlView.h"
#include "mission/PhoneCalendar.h"
#include "phone/PhoneServices.h"
#include "platform/KeyValueStore.h"
#include "platform/VdirDeviceCalendar.h"
#include "platform/WindowRegistry.h"
#include "support/BaseListEnvironment.h"
#include "support/FakeHomeBase.h"
#include "support/FakeProcessLauncher.h"
#include "support/ScriptedDialogFacade.h"
#include "support/Wait.h"
#include "support/ArtefactFolder.h"
#include "ui/DialogFacade.h"
#include "ui/Theme.h"
#include "ui/WidgetDialogFacade.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

bool isDark(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightness() < 40;
}

// The main window as the app has it, its local home base a fake one on loopback.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProcessLauncher::setShared(&m_launcher);
        MacCommands::shared().setSectionLabels({});
        KeyValueStore::standard().setValue(QStringLiteral("port"), qint64(m_server.port()));
        m_server.reply("GET", "/sessions",
                       FakeReply::ok(R"({"sessions":[{"id":"c1","kind":"claude","title":"One"}]})"));
        m_server.reply("GET", "/about", FakeReply::ok(R"({"name":"Studio"})"));
    }
    void TearDown() override
    {
        m_window.reset();
        ProcessLauncher::setShared(nullptr);
    }

    void openWindow()
    {
        m_window = std::make_unique<MainWindow>(MacCommands::shared(), nullptr);
        m_window->show();
        QCoreApplication::processEvents();
        m_root = m_window->findChild<MacRootView*>();
        ASSERT_TRUE(m_root);
    }
    ContentView& view() const { return m_root->content(); }
    int chatListRequests() const { return int(m_server.requests("/sessions").size()); }
    // Lets every answer of the loopback base arrive.
    void settle()
    {
        waitUntil([] { return false; }, 150);
    }
    // One wait of the refresh loop, once the pass before it has ended (the loop waits only then).
    // Other timers may be pending beside it (the chat list's clock): time moves on to the next one
    // that falls due until the loop has counted its wait.
    void nextTick()
    {
        RefreshLoop& loop = view().model().loop();
        const quint64 before = loop.ticks();
        ASSERT_TRUE(waitUntil([&] {
            const qint64 next = m_env.clock->msUntilNext();
            if (next >= 0 && next <= 5000)
                m_env.clock->advance(std::chrono::milliseconds(next));
            return loop.ticks() > before;
        }));
    }
    static void activate(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents();
    }

    BaseListEnvironment m_env;
    FakeProcessLauncher m_launcher;
    FakeHomeBase m_server;
    std::unique_ptr<MainWindow> m_window;
    MacRootView* m_root = nullptr;
};

// The alert on screen (the last one shown), or nullptr; with title, only an alert that asks it.
QMessageBox* visibleAlert(const QString& title = {})
{
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<QMessageBox*>(w);
            b && b->isVisible() && (title.isEmpty() || b->text() == title))
            box = b;
    }
    return box;
}

} // namespace

// The content is a child of the window, which alone is told of activation: the phase comes from the
// top-level window (active, another window in front, minimised, hidden), and only an active window
// is polled; leaving the active phase saves the session cache.
TEST_F(MainWindowTest, ThePhaseFollowsTheTopLevelWindow)
{
    openWindow();
    activate(m_window.get());
    ASSERT_TRUE(waitUntil([&] { return chatListRequests() == 1 && view().model().sessions().size() == 1; }));
    EXPECT_EQ(view().scenePhase(), ContentView::ScenePhase::active);
    nextTick();
    ASSERT_TRUE(waitUntil([&] { return chatListRequests() == 2; }));
    settle();

    // Another window in front: inactive, not polled, the cache saved.
    QWidget other;
    other.resize(200, 100);
    other.show();
    activate(&other);
    EXPECT_EQ(view().scenePhase(), ContentView::ScenePhase::inactive);
    SessionCache::flush();
    EXPECT_EQ(SessionCache::load().size(), 1);
    for (int i = 0; i < 4; ++i) {
        nextTick();
        settle();
    }
    EXPECT_EQ(chatListRequests(), 2);

    // Back in front: polled again.
    activate(m_window.get());
    EXPECT_EQ(view().scenePhase(), ContentView::ScenePhase::active);
    nextTick();
    ASSERT_TRUE(waitUntil([&] { return chatListRequests() == 3; }));
    settle();

    // A sheet of the window in front keeps it active.
    QDialog sheet(m_root->contentWidget());
    sheet.show();
    activate(&sheet);
    EXPECT_EQ(view().scenePhase(), ContentView::ScenePhase::active);
    sheet.close();
    activate(m_window.get());

    // Minimised, then hidden: in the background, not polled.
    m_window->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(view().scenePhase(), ContentView::ScenePhase::background);
    m_window->showNormal();
    activate(m_window.get());
    EXPECT_EQ(view().scenePhase(), ContentView::ScenePhase::active);
    m_window->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(view().scenePhase(), ContentView::ScenePhase::background);
    const int before = chatListRequests();
    for (int i = 0; i < 4; ++i) {
        nextTick();
        settle();
    }
    EXPECT_EQ(chatListRequests(), before);
}

// The window's first full pass ran before the built-in server listened: once the base answers a
// later light pass, what it offers (Mission Control, shells) is asked for and shows without Reload.
TEST_F(MainWindowTest, ABaseThatAnswersLateBringsMissionControlAndShellsWithoutReload)
{
    m_server.reply("GET", "/sessions", FakeReply::failing(FakeReply::Fault::drop));
    m_server.reply("GET", "/about", FakeReply::failing(FakeReply::Fault::drop));
    openWindow();
    activate(m_window.get());
    const QString local = view().model().bases().value(0).id;
    ASSERT_TRUE(waitUntil([&] { return view().model().reach().value(local, true) == false; }));
    nextTick();
    settle();
    EXPECT_NE(view().rootKind(), ContentView::RootKind::missionControl);

    m_server.reply("GET", "/sessions", FakeReply::ok(R"({"sessions":[]})"));
    m_server.reply(
        "GET", "/about",
        FakeReply::ok(R"({"name":"Studio","features":{"mission":true,"grok":false,"browser":false,)"
                      R"("usage":false,"terminal":true},"models":[]})"));
    m_server.reply("GET", "/terminals", FakeReply::ok(R"({"terminals":[{"id":"t1","title":"zsh"}]})"));
    nextTick();
    ASSERT_TRUE(waitUntil([&] { return view().rootKind() == ContentView::RootKind::missionControl; }));
    EXPECT_TRUE(qobject_cast<MissionControlView*>(m_root->contentWidget()->pageHost()->root()));
    ASSERT_TRUE(waitUntil([&] { return view().model().terminals().size() == 1; }));
}

// After the user confirms a pairing link, the news is a success alert of its own.
TEST_F(MainWindowTest, PairingIsToldAsASuccess)
{
    ScriptedDialogFacade dialogs;
    openWindow();
    dialogs.answerNextAlert(DeepLinkHandler::pairTitle());
    view().openURL(QStringLiteral("tarnvales://pair?relay=relay.example&id=desk-7&name=Desk"));
    ASSERT_TRUE(waitUntil([&] { return dialogs.alerts().size() == 2; }));
    const DialogFacade::Alert question = dialogs.alerts().at(0);
    EXPECT_EQ(question.title, DeepLinkHandler::pairingTitle());
    const DialogFacade::Alert notice = dialogs.alerts().at(1);
    EXPECT_EQ(notice.kind, DialogFacade::Kind::information);
    EXPECT_EQ(notice.title, QStringLiteral("Paired with Desk. Its chats load now."));
    EXPECT_NE(notice.title, ContentSheets::errorAlertTitle());
    EXPECT_EQ(view().sheets().notice(), std::nullopt); // answered, so gone
}

// In the dos look every window the app opens is dark (the menu bar and its menus, the setup and
// pairing windows, alerts); in pro they take the desktop's own look. Screenshots of the setup
// window, the pairing window and an alert in both looks are kept as artefacts.
TEST_F(MainWindowTest, EveryWindowTakesTheChosenLook)
{
    WidgetDialogFacade realDialogs;
    DialogFacade::setShared(&realDialogs);
    const QString env = LocalHomeBase::builtInEnvPath();
    QDir().mkpath(QFileInfo(env).absolutePath());
    QFile file(env);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("TOKEN=t0k\nRELAY_URL=https://relay.example\nRELAY_ID=abcdefghijklmnop\n");
    file.close();
    HomeBaseStatus status;
    WindowRegistry registry;
    ThemeWatcher::shared().styleApplication();
    for (const char* look : {"dos", "pro"}) {
        SCOPED_TRACE(look);
        KeyValueStore::standard().setValue(QStringLiteral("themeMode"), QString::fromLatin1(look));
        QCoreApplication::processEvents();
        const bool dark = QByteArray(look) == "dos";

        openWindow();
        QMenuBar* bar = m_window->menuBar();
        EXPECT_EQ(isDark(bar), dark);
        QMenu* file = bar->findChildren<QMenu*>().value(0);
        ASSERT_TRUE(file);
        file->popup(m_window->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::processEvents();
        EXPECT_EQ(isDark(file), dark);
        file->hide();

        QPointer<QWidget> setup = makeSetupWindow(status, registry);
        QPointer<QWidget> pair = makePairWindow(status);
        for (QWidget* w : {setup.data(), pair.data()}) {
            w->show();
            QCoreApplication::processEvents();
            EXPECT_EQ(isDark(w), dark) << w->windowTitle().toStdString();
        }

        DialogFacade::Alert alert{QStringLiteral("Couldn't do that"),
                                  QStringLiteral("Studio did not answer."),
                                  {{QStringLiteral("OK"), DialogFacade::Role::cancel}}};
        DialogFacade::shared().showAlert(alert, m_window.get(), {});
        QCoreApplication::processEvents();
        QMessageBox* box = visibleAlert();
        ASSERT_TRUE(box);
        EXPECT_EQ(isDark(box), dark);

        const QString prefix = artefactFolder() + QStringLiteral("/look-") + QLatin1StringView(look);
        EXPECT_TRUE(setup->grab().save(prefix + QStringLiteral("-setup.png")));
        EXPECT_TRUE(pair->grab().save(prefix + QStringLiteral("-pairing.png")));
        EXPECT_TRUE(box->grab().save(prefix + QStringLiteral("-alert.png")));
        EXPECT_TRUE(m_window->grab().save(prefix + QStringLiteral("-main.png")));

        box->done(0);
        setup->close();
        pair->close();
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ThemeWatcher::shared().styleApplication(false);
    DialogFacade::setShared(nullptr);
}

// The calendar question, asked over the main window at its smallest and its first size in both
// looks: its title reads whole in the alert, wrapped where it must be, and the title bar, which the
// desktop draws and shortens at will, carries the app's name instead of the question.
TEST_F(MainWindowTest, TheCalendarQuestionShowsItsTitleWhole)
{
    WidgetDialogFacade realDialogs;
    DialogFacade::setShared(&realDialogs);
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + QStringLiteral("/.calendars/personal")));
    PhoneServices::install();
    ThemeWatcher::shared().styleApplication();
    const QString title = PhoneServices::calendarConsentAlert().title;
    for (const char* look : {"dos", "pro"}) {
        KeyValueStore::standard().setValue(QStringLiteral("themeMode"), QString::fromLatin1(look));
        QCoreApplication::processEvents();
        openWindow();
        for (const QSize size : {QSize(MainWindow::kMinWidth, MainWindow::kMinHeight),
                                 QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight)}) {
            SCOPED_TRACE(std::string(look) + " " + std::to_string(size.width()));
            m_window->resize(size);
            activate(m_window.get());
            KeyValueStore::standard().remove(VdirDeviceCalendar::accessKey());
            std::optional<bool> granted;
            PhoneCalendar::shared().requestAccess(m_window.get(),
                                                  [&granted](bool allowed) { granted = allowed; });
            QCoreApplication::processEvents();
            QMessageBox* box = visibleAlert();
            ASSERT_TRUE(box);
            EXPECT_EQ(box->parentWidget(), m_window.get());
            EXPECT_EQ(box->windowTitle(), QGuiApplication::applicationDisplayName());
            EXPECT_FALSE(box->windowTitle().contains(title));

            QLabel* heading = nullptr;
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text() == title)
                    heading = label;
            }
            ASSERT_TRUE(heading);
            EXPECT_TRUE(heading->isVisible());
            EXPECT_TRUE(box->rect().contains(heading->geometry()));
            // Every character shows: on one line within the label's width, or wrapped within its
            // height.
            const QRect room = heading->contentsRect();
            const QRect needed = heading->fontMetrics().boundingRect(
                room,
                int(heading->alignment()) | (heading->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine),
                title);
            EXPECT_LE(needed.width(), room.width());
            EXPECT_LE(needed.height(), room.height());
            box->grab().save(artefactFolder() + QStringLiteral("/calendar-question-%1-%2.png")
                                                    .arg(QLatin1StringView(look))
                                                    .arg(size.width()));

            box->reject();
            ASSERT_TRUE(waitUntil([&granted] { return granted.has_value(); }));
            EXPECT_FALSE(*granted);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        m_window.reset();
    }
    KeyValueStore::standard().remove(VdirDeviceCalendar::accessKey());
    PhoneServices::uninstall();
    ThemeWatcher::shared().styleApplication(false);
    DialogFacade::setShared(nullptr);
}

// With only a vault set up and a calendar folder to read, the first start asks the calendar
// question while the window is still coming up, before any window of the app is active: it is
// asked over the main window all the same, in front of it, not as a window of its own behind it.
TEST_F(MainWindowTest, TheCalendarQuestionAtTheFirstStartIsAskedOverTheWindow)
{
    WidgetDialogFacade realDialogs;
    DialogFacade::setShared(&realDialogs);
    const QString vault = QDir::homePath() + QStringLiteral("/Vault");
    ASSERT_TRUE(QDir().mkpath(vault + QStringLiteral("/1 Projects")));
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + QStringLiteral("/.calendars/personal")));
    KeyValueStore::standard().setValue(QStringLiteral("vaultSpikeBookmark"), vault.toUtf8());
    KeyValueStore::standard().setValue(QStringLiteral("missionSource"), QStringLiteral("phone"));
    PhoneServices::install();
    const QString title = PhoneServices::calendarConsentAlert().title;

    QMessageBox* box = nullptr;
    const auto question = [&box, &title] {
        box = visibleAlert(title);
        return box != nullptr;
    };
    // Asked once the window is up, so that it opens in front of the window and not under it.
    m_window = std::make_unique<MainWindow>(MacCommands::shared(), nullptr);
    m_window->show();
    EXPECT_FALSE(question());
    ASSERT_TRUE(waitUntil(question));
    EXPECT_EQ(box->parentWidget(), m_window.get());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);

    box->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_window.reset();
    KeyValueStore::standard().remove(VdirDeviceCalendar::accessKey());
    PhoneServices::uninstall();
    DialogFacade::setShared(nullptr);
}
