/*
 * Puts the whole Mission Control screen in front of a local server that plays the home base, and
 * checks what a user would see and which requests go out. SetUp stores the look named by the test
 * parameter, show() builds model and view, and shoot() saves a picture of the current state. A
 * test then changes the model, the shell's selection or a widget, lets events run and looks at the
 * view again. The view follows the model through the event loop, so a check made before the flush
 * or wait can still see the old state.
 */
#include "mission/MissionControlView.h"

#include "MissionFakes.h"
#include "MissionFixtures.h"
#include "main/ShellBindings.h"
#include "mission/ConnectorsSectionView.h"
#include "mission/FeedProblemView.h"
#include "mission/JobToastView.h"
#include "mission/MailboxPicker.h"
#include "mission/MissionJobs.h"
#include "mission/MissionMail.h"
#include "mission/MissionScreenState.h"
#include "mission/MissionStore.h"
#include "mission/PlanConfirmation.h"
#include "mission/PlanWaitCard.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/ScriptedDialogFacade.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "support/ArtefactFolder.h"
#include "ui/PlaceholderPage.h"
#include "ui/Theme.h"
#include "ui/WidgetDialogFacade.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace MissionFixtures;

namespace {

// The screen over a fake Mac, drawn offscreen in both looks.
class MissionControlViewTest : public ::testing::TestWithParam<const char*>
{
protected:
    // The look is stored before recheck(), which has to find the new value before the view is
    // built. The empty connectors list is ready for the test that reaches that section.
    void SetUp() override
    {
        KeyValueStore::standard().setValue(Theme::key(), QString::fromLatin1(GetParam()));
        ThemeWatcher::shared().recheck();
        server.reply("GET", "/connectors", FakeReply::ok(R"({"servers":[]})"));
    }
    // With a feed the server answers GET /mission; without one the base gets a port that refuses
    // connections, so the first read ends in the unreachable problem. Replies that the first read
    // needs must be scripted before this call.
    void show(bool withFeed)
    {
        if (withFeed)
            server.reply("GET", "/mission", FakeReply::ok(bytes(feed("main"))));
        HomeBase base;
        base.id = QStringLiteral("A");
        base.host = QStringLiteral("127.0.0.1");
        base.port = QString::number(withFeed ? server.port() : FakeHomeBase::refusingPort());
        // One base serves as main, mail and texts Mac, so the requests of the different sections
        // can be counted on a single server.
        auto* model = new MissionControlModel(base, base, base, shell);
        // The factory supplies the page for the agents section; its title is what the first test
        // looks for there.
        view = std::make_unique<MissionControlView>(
            model, [](QWidget* parent) { return new PlaceholderPage(QStringLiteral("Quorrel"), parent); });
        view->resize(640, 520);
        themedWindow(view.get());
        view->show();
        flushEvents();
    }
    // Pending events run first, so the picture shows the state the test has just set. A fade that
    // is not through after 2 s is taken as it stands.
    void shoot(const QString& name)
    {
        flushEvents();
        // The bottom fades in on a short animation of its own.
        waitUntil([this] { return view->bottomOpacity() >= 1.0; }, 2000);
        // The look is part of the file name, so the two runs leave separate pictures, such as
        // mission-today-dos.png and mission-today-pro.png.
        const QString file =
            artefactFolder() + QStringLiteral("/mission-%1-%2.png").arg(name, QLatin1StringView(GetParam()));
        EXPECT_TRUE(view->grab().save(file)) << file.toStdString();
    }
    MissionControlModel& model() { return view->model(); }

    // Members are destroyed in reverse order: view goes first, while the shell given to its model,
    // the server and the device fakes still exist. The temporary home and the manual clock outlast
    // them.
    TempHome home;
    ScopedManualScheduler clock;
    ScopedDeviceServices device;
    ScriptedDialogFacade dialogs;
    FakeHomeBase server;
    ShellBindings shell;
    std::unique_ptr<MissionControlView> view;
};

} // namespace

TEST_P(MissionControlViewTest, WithAFeedEachSectionShowsItsViewAndTheFooter)
{
    show(true);
    // The feed has not been handled yet when show() returns, so this first state can be checked
    // and pictured before the wait.
    EXPECT_EQ(view->contentKind(), MissionControlModel::Content::reading);
    shoot(QStringLiteral("reading"));
    ASSERT_TRUE(waitUntil([this] { return view->contentKind() == MissionControlModel::Content::section; }));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Today"));
    // The link is searched below the content widget, so it is found where the section carries the
    // footer; the connectors section further down has none.
    auto* link = view->contentWidget()->findChild<QToolButton*>(QStringLiteral("SiteLink"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), QStringLiteral("tarnvale.app"));
    shoot(QStringLiteral("today"));

    shell.setSelection(MissionSection::email);
    flushEvents();
    auto* picker = view->contentWidget()->findChild<MailboxPicker*>();
    ASSERT_TRUE(picker);
    // The reply is scripted before the click that sends the request. The wait needs both halves: a
    // request the server has seen may still have its answer on the way, and loadingSent() alone
    // could be false before the read began.
    server.reply("GET", "/mission/sent", FakeReply::ok(R"({"rows":[]})"));
    picker->sent()->click();
    EXPECT_TRUE(model().state().emailSent());
    ASSERT_TRUE(waitUntil(
        [this] { return server.requests("/mission/sent").size() == 1 && !model().mail().loadingSent(); }));
    shoot(QStringLiteral("email"));

    // F5 reads again what shows, with a busy indicator meanwhile: here the sent list, afresh.
    const qsizetype refreshes = server.requests("/mission/refresh").size();
    // A window shortcut in Qt fires for the active window, so the view is activated before the key
    // is sent.
    QApplication::setActiveWindow(view.get());
    QTest::keyClick(view.get(), Qt::Key_F5);
    EXPECT_TRUE(view->refreshing());
    ASSERT_TRUE(waitUntil([this] { return !view->refreshing(); }));
    // The sent list is read by itself: the count of refresh requests is what it was before F5.
    EXPECT_EQ(server.requests("/mission/refresh").size(), refreshes);
    // Requests are looked up by path without the query, so the full target has to be read to see
    // fresh=1.
    EXPECT_EQ(server.requests("/mission/sent").last().target, QByteArray("/mission/sent?fresh=1"));

    shell.setSelection(MissionSection::connectors);
    flushEvents();
    EXPECT_TRUE(view->contentWidget()->findChild<ConnectorsSectionView*>());
    EXPECT_FALSE(view->contentWidget()->findChild<QToolButton*>(QStringLiteral("SiteLink")));

    shell.setSelection(MissionSection::agents);
    flushEvents();
    EXPECT_TRUE(view->showsNewChat());
    EXPECT_EQ(view->screenTitle(), QStringLiteral("Agents"));
    EXPECT_EQ(qobject_cast<PlaceholderPage*>(view->contentWidget())->title(), QStringLiteral("Quorrel"));
}

TEST_P(MissionControlViewTest, WithoutAMacTheProblemOffersTheVault)
{
    show(false);
    ASSERT_TRUE(waitUntil([this] { return view->contentKind() == MissionControlModel::Content::problem; }));
    auto* problem = view->contentWidget()->findChild<FeedProblemView*>();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->problem(),
              QStringLiteral("Can't reach the home base. To read the vault on this computer instead, pick it "
                             "once in Settings \u2192 Vault."));
    EXPECT_TRUE(problem->offersVault());
    shoot(QStringLiteral("problem"));

    // The sample vault: the problem goes at once, "Reading the vault…" until the vault is read.
    device.vault->sampleFolder = home.path();
    // Folder and feed are both in place before the click, since the vault is read as a result of
    // it.
    device.vault->feed = *Mission::decode(bytes(feed("vault")));
    problem->sampleButton()->click();
    // Checked with no flush in between: the click itself has to switch the content to reading.
    EXPECT_EQ(view->contentKind(), MissionControlModel::Content::reading);
    ASSERT_TRUE(waitUntil([this] { return view->contentKind() == MissionControlModel::Content::section; }));
    EXPECT_TRUE(model().store().offline());
    shoot(QStringLiteral("vault-feed"));
}

TEST_P(MissionControlViewTest, TheToastAndTheNoticeShowAtTheBottom)
{
    show(true);
    ASSERT_TRUE(waitUntil([this] { return view->contentKind() == MissionControlModel::Content::section; }));
    model().store().setNotice(QStringLiteral("Started inbox on the home base."));
    flushEvents();
    EXPECT_TRUE(view->bannerShown());
    EXPECT_EQ(view->bannerText(), QStringLiteral("Started inbox on the home base."));
    shoot(QStringLiteral("notice"));

    QJsonObject waiting = job("j", "waiting");
    // The test does not clear the notice; showing a toast is enough to take the banner away.
    model().jobs().setToast(*MissionJob::fromJson(waiting));
    flushEvents();
    EXPECT_TRUE(view->toastShown());
    EXPECT_FALSE(view->bannerShown());
    // The line is made from the job's label, archive, and the 4 s that a waiting job is given.
    EXPECT_EQ(view->toastView()->text(), QStringLiteral("Archive in 4 s"));
    EXPECT_FALSE(view->toastView()->undoButton()->isHidden());
    EXPECT_EQ(view->toastView()->undoButton()->text(), QStringLiteral("UNDO"));
    shoot(QStringLiteral("toast-waiting"));

    QJsonObject failed = job("j", "failed");
    failed["detail"] = QStringLiteral("no such message");
    // The same id j makes this an update of the job on show, so the toast changes its text and
    // loses its undo button.
    model().jobs().apply(*MissionJob::fromJson(failed));
    flushEvents();
    EXPECT_EQ(view->toastView()->text(), QStringLiteral("Archive failed: no such message"));
    EXPECT_TRUE(view->toastView()->undoButton()->isHidden());
    EXPECT_FALSE(view->toastView()->spinning());
    shoot(QStringLiteral("toast-failed"));
    // A failed toast is gone after 6 s. The manual clock gets there at once, and the flush lets
    // the view follow.
    clock->advance(6s);
    flushEvents();
    EXPECT_FALSE(view->toastShown());
}

TEST_P(MissionControlViewTest, ABackgroundReadFailsInPlaceAndTheErrorAlertGoesWithItsCause)
{
    // The app's real alerts, so that one left standing shows.
    WidgetDialogFacade::install();
    DialogFacade::setShared(nullptr);
    // Looks through the application's widgets because the test holds no pointer to the alert. A
    // hidden box does not count, since a closed dialog can live on until it is deleted.
    const auto alertShown = [] {
        for (QWidget* w : QApplication::allWidgets()) {
            if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                return true;
        }
        return false;
    };
    show(true);
    ASSERT_TRUE(waitUntil([this] { return view->contentKind() == MissionControlModel::Content::section; }));

    // A read nobody asked for is refused (a stale connection, twice): the footer says so, no alert.
    server.reply("GET", "/mission", FakeReply::withStatus(408));
    // Counted after the first feed has arrived, so the difference below belongs to this read: one
    // attempt and one retry make 2.
    const qsizetype before = server.requests("/mission").size();
    model().store().load();
    // The same label is read again after the next load, so a background read has to update the
    // section in place and keep its widgets.
    auto* freshness = view->contentWidget()->findChild<QLabel*>(QStringLiteral("FreshnessLine"));
    ASSERT_TRUE(freshness);
    ASSERT_TRUE(waitUntil([&] { return model().store().refreshProblem().has_value(); }));
    flushEvents();
    EXPECT_EQ(server.requests("/mission").size() - before, 2);
    EXPECT_FALSE(alertShown());
    EXPECT_FALSE(model().store().error());
    // The problem is added as a last line below the freshness text, hence the check of the end
    // with its leading line break.
    EXPECT_TRUE(
        freshness->text().endsWith(QStringLiteral("\nCouldn't refresh: The home base said no (408).")))
        << freshness->text().toStdString();
    shoot(QStringLiteral("refresh-failed"));

    // The next read that works clears the line.
    server.reply("GET", "/mission", FakeReply::ok(bytes(feed("main"))));
    model().store().load();
    ASSERT_TRUE(waitUntil([&] { return !model().store().refreshProblem(); }));
    EXPECT_FALSE(freshness->text().contains(QStringLiteral("Couldn't refresh")));

    // What the user asked for fails in an alert, which goes once its cause does.
    model().store().setError(QStringLiteral("The home base said no (500)."));
    flushEvents();
    EXPECT_TRUE(alertShown());
    // Nobody clicks the alert away: clearing the error has to close it.
    model().store().setError(std::nullopt);
    flushEvents();
    EXPECT_FALSE(alertShown());
    // Hands dialogs back to the fixture's scripted facade, which was set aside at the start of
    // this test.
    DialogFacade::setShared(&dialogs);
}

TEST_P(MissionControlViewTest, SheetsOpenForTheirFieldsAndClosingClearsThem)
{
    show(true);
    // A sheet follows a field of the screen state: setting the field opens it, and rejecting the
    // sheet has to reset the field, or the state would still ask for a sheet that is closed.
    model().state().setQuickNote(true);
    flushEvents();
    ASSERT_TRUE(view->openSheet());
    view->openSheet()->reject();
    flushEvents();
    EXPECT_FALSE(model().state().quickNote());
    EXPECT_FALSE(view->openSheet());

    // The chip's fields are label, script, text and the billed flag. This one, for
    // brain-email-respond, opens the sheet titled Reply.
    model().state().setDrafting(Mission::Chip{"respond", "brain-email-respond", "gm:1", true});
    flushEvents();
    ASSERT_TRUE(view->openSheet());
    EXPECT_EQ(view->openSheet()->windowTitle(), QStringLiteral("Reply"));
    view->openSheet()->reject();
    flushEvents();
    EXPECT_FALSE(model().state().drafting());
}

TEST_P(MissionControlViewTest, ThePlanCardShowsWhileThePlanIsOut)
{
    // Keeps the responder without using it, so the plan request stays unanswered and the card
    // remains up while the test looks at it.
    FakeHomeBase::Responder held;
    server.handle("POST", "/mission/plan",
                  [&held](const FakeRequest&, FakeHomeBase::Responder r) { held = std::move(r); });
    show(true);
    ASSERT_TRUE(waitUntil([this] { return view->contentKind() == MissionControlModel::Content::section; }));
    // The test emits the state's signal itself, in place of a click on the chip.
    Q_EMIT model().state().confirmRequested(
        Mission::Chip{"add to calendar", "brain-calendar-add", "Lunch|Fri", false});
    flushEvents();
    ASSERT_FALSE(view->waitCard()->isHidden());
    EXPECT_EQ(view->waitCard()->text(), QStringLiteral("Reading it for the event\u2026"));
    shoot(QStringLiteral("plan-wait"));
    view->waitCard()->cancelButton()->click();
    flushEvents();
    EXPECT_TRUE(view->waitCard()->isHidden());
    EXPECT_FALSE(model().plans().billed());
}

// The value goes into the defaults under Theme::key() and into the picture names, so each test
// runs once with dos and once with pro.
INSTANTIATE_TEST_SUITE_P(Themes, MissionControlViewTest, ::testing::Values("dos", "pro"));
