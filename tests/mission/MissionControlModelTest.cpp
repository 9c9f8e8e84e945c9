/*
 * Exercises the whole Mission Control screen model together with its store, jobs, mail, agents and
 * dialogs. Three fake home bases answer the requests, a scripted facade answers the alerts, and a
 * manual clock makes the delays exact. A test usually shows the screen with a full feed, acts
 * through a chip or a signal of the screen state, and then checks the request that arrived, the
 * alert that was asked, or the state left over. Dialog answers have to be scripted before the step
 * that opens the dialog, because the facade replies while that step runs.
 */
#include "mission/MissionControlModel.h"

#include "MissionFakes.h"
#include "MissionFixtures.h"
#include "main/MissionControlHandOff.h"
#include "main/MissionControlState.h"
#include "main/ShellBindings.h"
#include "mission/MissionChipFlow.h"
#include "mission/MissionScreenState.h"
#include "mission/MissionAgents.h"
#include "mission/MissionJobs.h"
#include "mission/MissionMail.h"
#include "mission/MissionNotes.h"
#include "mission/MissionStore.h"
#include "mission/PlanConfirmation.h"
#include "mission/ScanFiling.h"
#include "mission/VaultPicker.h"
#include "platform/ActivityCenter.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/ScriptedDialogFacade.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using namespace MissionFixtures;

namespace {

// The id doubles as the name, which is why "A", "B" and "C" can be looked for in the results.
HomeBase baseOn(const FakeHomeBase& server, const QString& id)
{
    HomeBase b;
    b.id = id;
    b.name = id;
    b.host = QStringLiteral("127.0.0.1");
    b.port = QString::number(server.port());
    return b;
}

QJsonObject bodyOf(const FakeRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

const QByteArray kJob = R"({"id":"j","script":"s","text":"t","label":"l","billed":false,"hides":false,)"
                        R"("undoable":true,"state":"running","detail":""})";

// Three Macs (A shows the feed, B reads mail, C reads texts), the device's services as fakes, a
// scripted dialog facade, a manual clock, and the screen's model over the shell's binding.
class MissionControlModelTest : public ::testing::Test
{
protected:
    // Sets a working answer for what the tests commonly trigger. A test that needs a failure or a
    // held answer replaces the reply afterwards.
    void SetUp() override
    {
        // The hand-off is shared by the whole process. It is reset before and after each test, or
        // a section left pending by one would open in the next.
        MissionControlHandOff::shared().resetForTesting();
        for (FakeHomeBase* s : {&a, &b, &c}) {
            s->reply("POST", "/mission/action", FakeReply::ok(kJob));
            s->reply("POST", "/mission/refresh", FakeReply::ok("{}"));
        }
        serveFeed(a, "main");
        serveFeed(b, "mail");
        serveFeed(c, "texts");
        a.reply("GET", "/connectors/health", FakeReply::ok(R"({"connected":1,"failing":0,"servers":[]})"));
    }
    void TearDown() override { MissionControlHandOff::shared().resetForTesting(); }

    static void serveFeed(FakeHomeBase& s, const char* tag)
    {
        // The tag ends up in the ids of the feed, as in "gm:mail" and "im:texts", which ties a row
        // to the base that served it.
        s.reply("GET", "/mission", FakeReply::ok(bytes(feed(QLatin1StringView(tag)))));
    }
    // Builds the model without showing it, so a test can act or count requests before the screen
    // appears.
    void make()
    {
        model = std::make_unique<MissionControlModel>(baseOn(a, "A"), baseOn(b, "B"), baseOn(c, "C"), shell);
        QObject::connect(model.get(), &MissionControlModel::agentChatRequested, model.get(),
                         [this](const QString& id, const QString& prompt, const std::optional<HomeBase>& on) {
                             // Each requested chat is noted as session, prompt and base id, with
                             // "-" when no base is named, for example "s1|Go|C".
                             agentChats.append(id + QLatin1Char('|') + prompt + QLatin1Char('|') +
                                               (on ? on->id : QStringLiteral("-")));
                         });
    }
    // Made and on screen, with every part of the feed in.
    void showWithFeed()
    {
        make();
        model->appeared();
        ASSERT_TRUE(waitUntil([this] {
            const auto& m = model->store().mission();
            return m && !m->email.isEmpty() && !m->messages.isEmpty();
        }));
    }
    MissionStore& store() { return model->store(); }
    MissionJobs& jobs() { return model->jobs(); }
    MissionMail& mail() { return model->mail(); }
    MissionAgents& agents() { return model->agents(); }
    MissionNotes& notes() { return model->notes(); }
    MissionScreenState& state() { return model->state(); }
    // There must already have been a request, as last() may not be called on an empty list. Tests
    // wait for the count first.
    QJsonObject lastAction(const FakeHomeBase& s) { return bodyOf(s.requests("/mission/action").last()); }
    // Runs the chip directly, without the confirmation that tap() may ask for, and returns when
    // the run has called back. It cannot be used where the base never answers.
    void runChip(const Mission::Chip& chip, const MissionJobs::ActionExtras& extras = {},
                 bool checkClash = true)
    {
        bool done = false;
        model->chips().runChip(chip, extras, checkClash, [&done] { done = true; });
        ASSERT_TRUE(waitUntil([&done] { return done; }));
    }

    // Members are destroyed in reverse order. The model comes last, so it goes first, while the
    // shell binding, the dialogs and the bases it was used with still exist.
    TempHome home;
    ScopedManualScheduler clock;
    ScopedDeviceServices device;
    ScriptedDialogFacade dialogs;
    FakeHomeBase a;
    FakeHomeBase b;
    FakeHomeBase c;
    ShellBindings shell;
    QStringList agentChats;
    std::unique_ptr<MissionControlModel> model;
};

Mission::Chip modelChip(const char* label, const char* script, const QString& text, bool billed = false)
{
    return {QLatin1StringView(label), QLatin1StringView(script), text, billed};
}

} // namespace

// Follows tap() along its three ways: a reply opens the draft sheet, a calendar add waits for a
// confirmation, and a plain chip is sent at once.
TEST_F(MissionControlModelTest, ATappedChipIsDraftedConfirmedOrRun)
{
    showWithFeed();
    // A billed reply chip opens the draft sheet without asking.
    model->chips().tap(modelChip("respond", "brain-email-respond", "gm:mail", true));
    EXPECT_EQ(state().drafting()->script, QStringLiteral("brain-email-respond"));
    EXPECT_FALSE(model->plans().billed());
    // A calendar add asks first, billed or not; nothing is sent on the tap.
    state().setDrafting(std::nullopt);
    // The plan request will fail, but that answer has not been handled yet when the next checks
    // run.
    c.reply("POST", "/mission/plan", FakeReply::withStatus(500));
    // On the texts row the last button is the calendar add and the first one the triage; other
    // tests pick them the same way.
    const Mission::Chip calendar = store().mission()->messages.first().buttons.last();
    model->chips().tap(calendar);
    EXPECT_EQ(model->plans().billed(), calendar);
    EXPECT_TRUE(c.requests("/mission/action").isEmpty());
    // Drops the open question, so the late plan answer cannot raise an alert during the next step.
    model->plans().stopWaiting();

    // Anything else runs on its row's Mac.
    model->chips().tap(modelChip("archive", "brain-email-archive", "gm:mail"));
    // The text "gm:mail" belongs to a row from B's feed, so B gets the action.
    ASSERT_TRUE(waitUntil([this] { return b.requests("/mission/action").size() == 1; }));
    EXPECT_EQ(lastAction(b),
              (QJsonObject{{"script", "brain-email-archive"}, {"text", "gm:mail"}, {"label", "archive"}}));
}

// The prefix of the chip's text, "icloud:" or "gm:", tells which account's password counts.
TEST_F(MissionControlModelTest, MailActionsRunOnThisDeviceOnlyWithTheAccountsPassword)
{
    showWithFeed();
    device.mail->icloudPassword = true;
    runChip(modelChip("archive", "brain-email-archive", "icloud:1"));
    // The toast waits and nothing has gone to B, so the action is held on the device for now.
    EXPECT_EQ(jobs().toast()->state, QStringLiteral("waiting"));
    EXPECT_TRUE(b.requests("/mission/action").isEmpty());
    // Only a Gmail password: an iCloud chip goes to the Mac, a Gmail one stays here.
    device.mail->icloudPassword = false;
    device.mail->gmailPassword = true;
    runChip(modelChip("archive", "brain-email-archive", "icloud:2"));
    EXPECT_EQ(b.requests("/mission/action").size(), 1);
    // Triage has no phone action, whatever passwords there are.
    device.mail->icloudPassword = true;
    runChip(modelChip("triage", "brain-email-triage", "gm:3", true));
    EXPECT_EQ(b.requests("/mission/action").size(), 2);
    clock->advance(4s);
    // Three chips were run and two of them reached B. After the delay only the first, "icloud:1",
    // has been carried out on the device.
    EXPECT_EQ(device.mail->calls.size(), 1);
}

TEST_F(MissionControlModelTest, ACalendarClashAsksAndAddAnywaySkipsTheSecondCheck)
{
    showWithFeed();
    const Mission::Chip add = modelChip("add to calendar", "brain-calendar-add", "Lunch|Fri|12:00");
    // The fake calendar reports this clash on every check, so a second check after "Add anyway"
    // would ask again.
    device.calendar->clashResult = PhoneCalendar::Clash{
        QUuid::createUuid(), add, true, "Already on your calendar", "Lunch is already there. Add it again?"};
    dialogs.answerNextAlert("Cancel");
    // The second and third extras are the plan's home and text. They are passed so that their
    // absence from the request below means something.
    runChip(add, {std::nullopt, QStringLiteral("2 Areas/Home.md"), QStringLiteral("adds lunch")});
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_EQ(dialogs.alerts().first().title, QStringLiteral("Already on your calendar"));
    EXPECT_EQ(dialogs.alerts().first().message, QStringLiteral("Lunch is already there. Add it again?"));
    EXPECT_FALSE(jobs().calendarClash());
    EXPECT_TRUE(a.requests("/mission/action").isEmpty());

    dialogs.answerNextAlert("Add anyway");
    runChip(add, {std::nullopt, QStringLiteral("2 Areas/Home.md"), QStringLiteral("adds lunch")});
    ASSERT_TRUE(waitUntil([this] { return a.requests("/mission/action").size() == 1; }));
    // Sent without the plan's home and text, and without checking again.
    EXPECT_EQ(lastAction(a), (QJsonObject{{"script", "brain-calendar-add"},
                                          {"text", "Lunch|Fri|12:00"},
                                          {"label", "add to calendar"}}));
    // One check for each of the two runs. Checking again after "Add anyway" would make it three.
    EXPECT_EQ(device.calendar->clashChecks.size(), 2);
}

// The plan answer is held back, so the waiting state can be examined before the alert opens.
TEST_F(MissionControlModelTest, TriageChipsWaitForThePlanAndRunWithItsPayload)
{
    showWithFeed();
    FakeHomeBase::Responder held;
    c.handle("POST", "/mission/plan",
             [&held](const FakeRequest&, FakeHomeBase::Responder r) { held = std::move(r); });
    const Mission::Chip triage = store().mission()->messages.first().buttons.first();
    QSignalSpy waiting(&model->plans(), &PlanConfirmation::waitingChanged);
    model->chips().tap(triage);
    EXPECT_TRUE(model->plans().waitingForPlan());
    EXPECT_EQ(model->plans().waitText(), QStringLiteral("Reading it to plan the triage\u2026"));
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    EXPECT_TRUE(dialogs.alerts().isEmpty());

    // Scripted before the answer is released, because the alert opens as soon as the plan is in.
    dialogs.answerNextAlert("Triage");
    held(FakeReply::ok(
        R"({"title":"File in Home","what":"Moves the thread","kind":"area","home":"Home","homePath":"2 Areas/Home.md","payload":"im:texts#3"})"));
    ASSERT_TRUE(waitUntil([this] { return c.requests("/mission/action").size() == 1; }));
    ASSERT_EQ(dialogs.alerts().size(), 1);
    const DialogFacade::Alert alert = dialogs.alerts().first();
    EXPECT_EQ(alert.title, QStringLiteral("File in Home?"));
    // Three parts with blank lines between them: the row's title, what the plan does, and the
    // effect on the thread.
    EXPECT_EQ(alert.message,
              QStringLiteral("Texts with Subject\n\nMoves the thread\n\nThe thread is marked read."));
    EXPECT_EQ(alert.buttons.first().title, QStringLiteral("Triage"));
    // The text is the plan's payload "im:texts#3" and not the chip's own "im:texts".
    EXPECT_EQ(
        lastAction(c),
        (QJsonObject{{"script", "brain-imessage-triage-item"}, {"text", "im:texts#3"}, {"label", "triage"}}));
    EXPECT_FALSE(model->plans().billed());
    EXPECT_FALSE(model->plans().planFor());
    EXPECT_FALSE(model->plans().waitingForPlan());
    // At least two changes: the wait began and it ended.
    EXPECT_GE(waiting.size(), 2);
}

TEST_F(MissionControlModelTest, ACancelledWaitDropsTheLateAnswerAndAskingAgainFetchesAgain)
{
    showWithFeed();
    QList<FakeHomeBase::Responder> held;
    // Collects the responders in order, so the answer to the cancelled request can be sent apart
    // from that to the second.
    c.handle("POST", "/mission/plan",
             [&held](const FakeRequest&, FakeHomeBase::Responder r) { held.append(std::move(r)); });
    const Mission::Chip triage = store().mission()->messages.first().buttons.first();
    model->chips().tap(triage);
    ASSERT_TRUE(waitUntil([&held] { return held.size() == 1; }));
    model->plans().stopWaiting();
    EXPECT_FALSE(model->plans().billed());
    held[0](FakeReply::ok(R"({"title":"T","what":"W","kind":"k","home":"h","homePath":"p"})"));
    // The condition is never true, so this just lets the event loop run for a while. The checks
    // below prove something only if the late answer had time to arrive.
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(model->plans().planFor());
    EXPECT_TRUE(dialogs.alerts().isEmpty());

    // The home base could not plan: the alert says so and the chip runs with its own text.
    model->chips().tap(triage);
    ASSERT_TRUE(waitUntil([&held] { return held.size() == 2; }));
    dialogs.answerNextAlert("Triage");
    held[1](FakeReply::withStatus(500));
    ASSERT_TRUE(waitUntil([this] { return c.requests("/mission/action").size() == 1; }));
    EXPECT_EQ(dialogs.alerts().first().title, QStringLiteral("Triage it anyway?"));
    EXPECT_EQ(
        dialogs.alerts().first().message,
        QStringLiteral("Texts with Subject\n\nThe home base could not work out a plan. Claude will pick a "
                       "home when it runs."));
    // Without a plan there is no payload, so the chip's own text is sent.
    EXPECT_EQ(lastAction(c).value("text"), QStringLiteral("im:texts"));
}

TEST_F(MissionControlModelTest, ConfirmationTextsFollowTheChip)
{
    showWithFeed();
    PlanConfirmation& plans = model->plans();
    // Another billed chip: its row's title, when and first line.
    const Mission::Chip respondLike = modelChip("archive", "brain-email-archive", "gm:mail");
    // Has the text of a row in the feed, which is what links it to that row's when and first line
    // below.
    const Mission::Chip onRow{"archive", "brain-email-archive", "gm:mail", false};
    EXPECT_EQ(plans.planTitle(modelChip("mark all read", "brain-x", "x", true)),
              QStringLiteral("Mark All Read?"));
    EXPECT_EQ(plans.planMessage(onRow), QStringLiteral("Subject: 09:14\nHello"));
    // No row has this text and the script is unknown, so there is nothing to say.
    EXPECT_EQ(plans.planMessage(modelChip("x", "brain-x", "nowhere", true)), QString());
    EXPECT_EQ(plans.planTitle(modelChip("add", "brain-calendar-add", "x")),
              QStringLiteral("Add to Calendar?"));
    // The empty third field leaves no blank line, and the fifth, "Cafe", is not shown.
    EXPECT_EQ(plans.planMessage(modelChip("add", "brain-calendar-add", "Lunch|Fri||12:00|Cafe")),
              QStringLiteral(
                  "The home base could not read the event. Adding the rules' guess:\n\nLunch\nFri\n12:00"));
    // The text matches a capture row, so that row's title "Scan 1" is used in place of the file
    // name.
    EXPECT_EQ(
        plans.planMessage(modelChip("triage", "brain-triage-note", "0 Ingest/scan1.pdf", true)),
        QStringLiteral(
            "Scan 1\n\nThe home base could not work out a plan. Claude will pick a home when it runs."));
    // No row matches here, so the name comes from the path: folders and ".md" are cut off and "My
    // idea" remains.
    EXPECT_EQ(plans.planMessage(modelChip("triage", "brain-triage-note", "0 Ingest/sub/My idea.md", true))
                  .section(u'\n', 0, 0),
              QStringLiteral("My idea"));
    // A mail without a row has no title to fall back on and gets a general phrase.
    EXPECT_EQ(
        plans.planMessage(modelChip("triage", "brain-email-triage", "icloud:zz", true)).section(u'\n', 0, 0),
        QStringLiteral("Email from this sender"));
    Q_UNUSED(respondLike);

    Mission::Row row;
    row.title = QStringLiteral("T");
    // Empty lines at the start are skipped, and a line of exactly 120 characters is left whole.
    row.text = QStringLiteral("\n\n") + QString(120, u'a');
    EXPECT_EQ(PlanConfirmation::planRowExcerpt(row), QString(120, u'a'));
    // One character over the limit: 119 are kept and the ellipsis makes it 120 again. The "when"
    // stands on a line of its own and does not count towards that.
    row.text = QString(121, u'b');
    row.when = QStringLiteral("Mon");
    EXPECT_EQ(PlanConfirmation::planRowExcerpt(row),
              QStringLiteral("Mon\n") + QString(119, u'b') + QStringLiteral("\u2026"));
    EXPECT_EQ(PlanConfirmation::planRowExcerpt(std::nullopt), QString());
}

// The counterpart to the clash test: here the plan's details do go along, homePath as "home" and
// what as "plan".
TEST_F(MissionControlModelTest, AConfirmedCalendarAddCarriesThePlansHomeAndText)
{
    showWithFeed();
    c.reply(
        "POST", "/mission/plan",
        FakeReply::ok(
            R"({"title":"Lunch","what":"Lunch Fri 12:00","kind":"event","home":"Cal","homePath":"Calendar/Home","payload":"read"})"));
    const Mission::Chip add = store().mission()->messages.first().buttons.last();
    dialogs.answerNextAlert("Add To Calendar");
    model->chips().tap(add);
    ASSERT_TRUE(waitUntil([this] { return c.requests("/mission/action").size() == 1; }));
    // For a calendar add the plan's text stands alone in the alert, without the title of the row.
    EXPECT_EQ(dialogs.alerts().first().message, QStringLiteral("Lunch Fri 12:00"));
    EXPECT_EQ(lastAction(c).value("home"), QStringLiteral("Calendar/Home"));
    EXPECT_EQ(lastAction(c).value("plan"), QStringLiteral("Lunch Fri 12:00"));
    // An approved value belongs to the filing of scans, so it must not turn up here.
    EXPECT_FALSE(lastAction(c).contains("approved"));
}

TEST_F(MissionControlModelTest, AgentStartsGoToTheRightBaseAndOpenTheChat)
{
    showWithFeed();
    for (FakeHomeBase* s : {&a, &c})
        s->reply("POST", "/mission/agent", FakeReply::ok(R"({"session":{"id":"s1"},"prompt":"Go"})"));
    // Sends the signal straight from the screen state, which takes the place of a click in the
    // view.
    Q_EMIT state().agentMessageRequested(store().mission()->messages.first());
    ASSERT_TRUE(waitUntil([this] { return agentChats.size() == 1; }));
    EXPECT_EQ(agentChats.last(), QStringLiteral("s1|Go|C"));
    EXPECT_EQ(c.requests("/mission/agent").size(), 1);

    Q_EMIT state().agentForRequested(store().mission()->today.next.first());
    ASSERT_TRUE(waitUntil([this] { return agentChats.size() == 2; }));
    // The base is "-" because the row comes from the main feed, so no other base has to be named.
    EXPECT_EQ(agentChats.last(), QStringLiteral("s1|Go|-"));
    EXPECT_EQ(bodyOf(a.requests("/mission/agent").last()), (QJsonObject{{"path", "1 Projects/Roof.md"}}));

    // The same note twice starts two chats.
    const Mission::IngestRow note = store().mission()->today.ingest.rows.first();
    // Both signals go out before either answer is in. The second start must not be swallowed by
    // the first, so the count goes from two to four.
    Q_EMIT state().agentIngestRequested(note);
    Q_EMIT state().agentIngestRequested(note);
    ASSERT_TRUE(waitUntil([this] { return agentChats.size() == 4; }));

    // A failed start opens nothing; the error shows over the feed.
    a.reply("POST", "/mission/agent", FakeReply::withStatus(500));
    Q_EMIT state().agentForRequested(store().mission()->today.next.first());
    ASSERT_TRUE(waitUntil([this] { return !dialogs.alerts().isEmpty(); }));
    EXPECT_EQ(dialogs.alerts().last().message, QStringLiteral("The home base said no (500)."));
    EXPECT_EQ(agentChats.size(), 4);
}

// The manual clock stands still unless moved, so the once-a-minute limit holds through all the
// section changes until the clock is advanced.
TEST_F(MissionControlModelTest, SwitchingSectionsRefreshesMailAndTextsAndAsksForHealthOnceAMinute)
{
    // The health store is the process's own: start well past anything an earlier test asked.
    clock->setNow(clock->now().addDays(30));
    showWithFeed();
    ASSERT_TRUE(waitUntil([this] { return a.requests("/connectors/health").size() == 1; }));
    // Neither calendar nor today asks for a refresh, which the empty list at B confirms.
    model->setSection(MissionSection::calendar);
    model->setSection(MissionSection::today);
    EXPECT_EQ(MissionControlState::shownSection(), MissionSection::today);
    EXPECT_TRUE(b.requests("/mission/refresh").isEmpty());
    model->setSection(MissionSection::email);
    ASSERT_TRUE(waitUntil([this] { return b.requests("/mission/refresh").size() == 1; }));
    EXPECT_EQ(bodyOf(b.requests("/mission/refresh").first()), (QJsonObject{{"feed", "email"}}));
    model->setSection(MissionSection::messages);
    ASSERT_TRUE(waitUntil([this] { return c.requests("/mission/refresh").size() == 1; }));
    // Gives an unwanted health request time to arrive before they are counted.
    waitUntil([] { return false; }, 30);
    EXPECT_EQ(a.requests("/connectors/health").size(), 1);
    // Just over a minute, after which the next change of section asks again.
    clock->advance(61s);
    model->setSection(MissionSection::vault);
    ASSERT_TRUE(waitUntil([this] { return a.requests("/connectors/health").size() == 2; }));
}

// The store should run only while two things hold together: the screen is shown and its window is
// active. Each is switched off in turn.
TEST_F(MissionControlModelTest, TheStoreRunsWhileTheScreenShowsInAnActiveWindow)
{
    make();
    // Making the model sends nothing; appearing is what starts the store.
    EXPECT_TRUE(a.requests("/mission").isEmpty());
    model->appeared();
    ASSERT_TRUE(waitUntil([this] { return a.sockets("/mission").size() == 1; }));
    EXPECT_FALSE(store().stopped());
    model->setSceneActive(false);
    EXPECT_TRUE(store().stopped());
    ASSERT_TRUE(waitUntil([this] { return a.sockets("/mission").isEmpty(); }));
    model->setSceneActive(true);
    EXPECT_FALSE(store().stopped());
    model->disappeared();
    EXPECT_TRUE(store().stopped());
    // Off screen, the window's activity does not start it.
    model->setSceneActive(false);
    model->setSceneActive(true);
    EXPECT_TRUE(store().stopped());
}

TEST_F(MissionControlModelTest, BadgesCountWhatShowsAndReachTheSidebarOnlyOnChange)
{
    make();
    QSignalSpy published(&shell, &ShellBindings::badgesChanged);
    // Set before the screen appears, so the agents count reaches the sidebar without a feed.
    model->setAgentsBadge(2);
    EXPECT_EQ(shell.badges().value(MissionSection::agents), 2);
    model->appeared();
    ASSERT_TRUE(waitUntil([this] {
        return shell.badges().value(MissionSection::email) == 1 &&
               shell.badges().value(MissionSection::messages) == 1;
    }));
    EXPECT_EQ(shell.badges().value(MissionSection::ingest), 3);
    // Taken once the counts have settled, as the base line for the step that must publish nothing.
    const qsizetype before = published.size();
    // The same feed again changes nothing the sidebar shows.
    runChip(modelChip("accept", "brain-task-accept", "nothing-listed"));
    EXPECT_EQ(published.size(), before);
    // A hidden row leaves the count; a hidden capture row too.
    b.reply("POST", "/mission/action", FakeReply::failing(FakeReply::Fault::stall));
    // B never answers this one, so the row stays hidden while the action is pending. The runChip()
    // helper would wait in vain, hence the direct call without a callback.
    model->chips().runChip(modelChip("archive", "brain-email-archive", "gm:mail"));
    ASSERT_TRUE(waitUntil([this] { return shell.badges().value(MissionSection::email) == 0; }));
    a.reply("POST", "/mission/action", FakeReply::failing(FakeReply::Fault::stall));
    model->chips().runChip(modelChip("triage", "brain-triage-note", "0 Ingest/scan1.pdf", true));
    ASSERT_TRUE(waitUntil([this] { return shell.badges().value(MissionSection::ingest) == 2; }));
    // Email is still listed although its count is now 0.
    EXPECT_EQ(model->badges().keys(),
              (QList<MissionSection>{MissionSection::email, MissionSection::messages, MissionSection::ingest,
                                     MissionSection::agents}));
}

TEST_F(MissionControlModelTest, APendingSectionIsOpenedBeforeAndAfterTheScreenExists)
{
    // Asked for before there is a model, so the section has to be kept until the screen appears.
    MissionControlHandOff::shared().openSection(MissionSection::skills);
    make();
    model->appeared();
    EXPECT_EQ(shell.selection(), MissionSection::skills);
    // Taken up once and then cleared, or the screen would jump back to it when it next appears.
    EXPECT_FALSE(MissionControlHandOff::shared().pendingSection());
    // With the screen there, the section opens during the call, so no wait is needed.
    MissionControlHandOff::shared().openSection(MissionSection::mocs);
    EXPECT_EQ(shell.selection(), MissionSection::mocs);
    MissionControlHandOff::shared().openQuickNote();
    EXPECT_TRUE(state().quickNote());
}

TEST_F(MissionControlModelTest, ErrorsAlertOnlyOverAFeed)
{
    // Stopped before the screen appears, so no feed ever arrives and the error has nothing to lie
    // over.
    a.stop();
    make();
    model->appeared();
    ASSERT_TRUE(waitUntil([this] { return store().error().has_value(); }));
    // The problem fills the screen itself, so an alert on top would say the same thing twice.
    EXPECT_EQ(model->content(), MissionControlModel::Content::problem);
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    // Connectors and agents have content of their own and show it even without a feed.
    model->setSection(MissionSection::connectors);
    EXPECT_EQ(model->content(), MissionControlModel::Content::connectors);
    model->setSection(MissionSection::agents);
    EXPECT_EQ(model->content(), MissionControlModel::Content::agents);
    EXPECT_EQ(model->screenTitle(), QStringLiteral("Agents"));
    EXPECT_TRUE(model->showsNewChat());
}

TEST_F(MissionControlModelTest, AnErrorOverAFeedAlertsAndClosingItClearsIt)
{
    showWithFeed();
    EXPECT_EQ(model->content(), MissionControlModel::Content::section);
    a.reply("POST", "/mission/run", FakeReply::withStatus(500));
    bool done = false;
    agents().run(QStringLiteral("inbox"), [&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_EQ(dialogs.alerts().first().title, QStringLiteral("Couldn't do that"));
    EXPECT_EQ(dialogs.alerts().first().message, QStringLiteral("The home base said no (500)."));
    // By now the scripted dialog has closed the alert, and closing it clears the error. Otherwise
    // the same error would stay in the store.
    EXPECT_FALSE(store().error());
}

TEST_F(MissionControlModelTest, NoticesGoAfterThreeSecondsAndGiveWayToAToast)
{
    showWithFeed();
    store().setNotice(QStringLiteral("Saved to 0 Ingest."));
    EXPECT_EQ(model->bannerNotice(), QStringLiteral("Saved to 0 Ingest."));
    // Two seconds here and one below make three since the first notice. If the second notice
    // restarted the wait, it would still be up at that point.
    clock->advance(2s);
    // Another notice while the banner is up does not start the wait again.
    store().setNotice(QStringLiteral("Started inbox on the home base."));
    clock->advance(1s);
    EXPECT_FALSE(store().notice());

    store().setNotice(QStringLiteral("Sent to ann."));
    jobs().apply(*MissionJob::fromJson(job("j1", "running")));
    // The toast does not merely cover the notice: the store's notice is cleared too, so it does
    // not come back when the toast goes.
    EXPECT_FALSE(model->bannerNotice());
    EXPECT_FALSE(store().notice());
}

TEST_F(MissionControlModelTest, ToastsStayAsLongAsTheirStateSays)
{
    showWithFeed();
    // Of these cases only a billed running job stays for two minutes; an unbilled one goes after
    // 1.5 seconds. Being billed does not lengthen "undone".
    const struct
    {
        const char* state;
        bool billed;
        std::chrono::milliseconds stays;
    } cases[] = {
        {"failed", false, 6000ms}, {"running", false, 1500ms},  {"done", false, 3000ms},
        {"undone", true, 3000ms},  {"waiting", false, 15000ms}, {"running", true, 120000ms},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh id each time, so every case is a new job to the toast and not an update of the
        // last.
        QJsonObject j = job(QString::number(++n), QLatin1StringView(c.state));
        j["billed"] = c.billed;
        const MissionJob shown = *MissionJob::fromJson(j);
        jobs().setToast(shown);
        EXPECT_EQ(MissionControlModel::dismissDelayMs(shown), c.stays.count()) << c.state;
        // Checks both sides of the limit: one millisecond before it the toast is still up, and on
        // it the toast is gone.
        clock->advance(c.stays - 1ms);
        EXPECT_TRUE(jobs().toast()) << c.state;
        clock->advance(1ms);
        EXPECT_FALSE(jobs().toast()) << c.state;
    }

    // A job that moves on while shown waits afresh with its new state.
    jobs().setToast(*MissionJob::fromJson(job("m", "running")));
    // One of the 1.5 seconds for "running" has passed when the job is done. It then gets the full
    // three seconds, here 2.5 and 0.5.
    clock->advance(1s);
    jobs().apply(*MissionJob::fromJson(job("m", "done")));
    clock->advance(2500ms);
    ASSERT_TRUE(jobs().toast());
    EXPECT_EQ(jobs().toast()->state, QStringLiteral("done"));
    clock->advance(500ms);
    EXPECT_FALSE(jobs().toast());
    // Another job of the same state gets its own wait too.
    jobs().setToast(*MissionJob::fromJson(job("x", "done")));
    // Job x would go at three seconds. Two seconds into y's wait, four have passed since x
    // appeared, so y is not on x's timer.
    clock->advance(2s);
    jobs().setToast(*MissionJob::fromJson(job("y", "done")));
    clock->advance(2s);
    EXPECT_TRUE(jobs().toast());
    clock->advance(1s);
    EXPECT_FALSE(jobs().toast());

    // A click dismisses it at once; leaving the screen takes it along.
    jobs().setToast(*MissionJob::fromJson(job("z", "waiting")));
    model->dismissToast();
    EXPECT_FALSE(jobs().toast());
    jobs().setToast(*MissionJob::fromJson(job("z", "waiting")));
    model->disappeared();
    EXPECT_FALSE(jobs().toast());
}

// Goes through the buttons of the scan alert one after another with the same row, which is changed
// in between. The number of actions at A grows from one to three and is what shows whether
// something was sent.
TEST_F(MissionControlModelTest, TheScanAlertFilesUnderTheConfirmedName)
{
    showWithFeed();
    Mission::IngestRow scan = store().mission()->today.ingest.rows.first();

    // A private scan: its title, its message, Index anyway; File sends the name as approved.
    dialogs.typeNextText("  Taxes/2024 ");
    dialogs.answerNextAlert("File");
    Q_EMIT state().scanFileRequested(scan);
    // Checked without a wait, as the alert opens and is answered while the signal is handled.
    ASSERT_EQ(dialogs.alerts().size(), 1);
    const DialogFacade::Alert asked = dialogs.alerts().first();
    EXPECT_EQ(asked.title, QStringLiteral("File this private scan?"));
    EXPECT_TRUE(asked.message.startsWith(QStringLiteral("an account number found on the page.")));
    // A private scan has one button more than an ordinary one, which has four below.
    EXPECT_EQ(asked.buttons.size(), 5);
    EXPECT_EQ(dialogs.fields().first().label, QStringLiteral("folder/name"));
    // The field starts with the proposed name, although the scripted text replaces it.
    EXPECT_EQ(dialogs.fields().first().text, QStringLiteral("Finance/Bank"));
    ASSERT_TRUE(waitUntil([this] { return a.requests("/mission/action").size() == 1; }));
    // The typed "  Taxes/2024 " arrives without its blanks. The script is the one for a scan that
    // is already known to be private.
    EXPECT_EQ(lastAction(a), (QJsonObject{{"script", "brain-scan-file-private"},
                                          {"text", "0 Ingest/scan1.pdf"},
                                          {"label", "file private"},
                                          {"approved", "Taxes/2024"}}));

    // Not private: File runs the billed triage chip without the plan confirmation.
    scan.privateReason.reset();
    // Blanks alone count as nothing typed, so the proposal "Finance/Bank" is sent as approved.
    dialogs.typeNextText("   ");
    dialogs.answerNextAlert("File");
    Q_EMIT state().scanFileRequested(scan);
    ASSERT_TRUE(waitUntil([this] { return a.requests("/mission/action").size() == 2; }));
    EXPECT_EQ(dialogs.alerts().last().title, QStringLiteral("File this scan?"));
    EXPECT_EQ(dialogs.alerts().last().message, QStringLiteral("A letter\n\nInto ~/Documents/Finance/Bank."));
    EXPECT_EQ(dialogs.alerts().last().buttons.size(), 4);
    EXPECT_EQ(lastAction(a).value("script"), QStringLiteral("brain-triage-note"));
    EXPECT_EQ(lastAction(a).value("approved"), QStringLiteral("Finance/Bank"));
    // The alert was already the confirmation, so no second question may be open for the billed
    // chip.
    EXPECT_FALSE(model->plans().billed());

    // A name that could leave ~/Documents is never sent: the button cannot be chosen.
    for (const char* name : {"/etc/x", "a/../b", "a//b", "./a", "a/\tb", "a/"}) {
        // The names cover an absolute path, a step up, an empty part, a "." part, a control
        // character and a slash at the end.
        dialogs.typeNextText(QString::fromUtf8(name));
        dialogs.answerNextAlert("File private");
        Q_EMIT state().scanFileRequested(scan);
    }
    // Nothing is expected to arrive, so the test allows some time before it counts.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(a.requests("/mission/action").size(), 2);

    // Nothing typed and no proposal: no approved value, and the message names "scans".
    scan.proposed.reset();
    // With no gist the message falls back to the scan's title.
    scan.gist.clear();
    dialogs.answerNextAlert("File private");
    Q_EMIT state().scanFileRequested(scan);
    ASSERT_TRUE(waitUntil([this] { return a.requests("/mission/action").size() == 3; }));
    EXPECT_EQ(dialogs.alerts().last().message, QStringLiteral("Scan 1\n\nInto ~/Documents/scans."));
    // The reason was removed above, so the script is now the one that makes a scan private, and
    // the approved value is left out altogether.
    EXPECT_EQ(lastAction(a), (QJsonObject{{"script", "brain-scan-make-private"},
                                          {"text", "0 Ingest/scan1.pdf"},
                                          {"label", "file private"}}));

    // View scan opens the sheet 0.4 s after the alert went.
    dialogs.answerNextAlert("View scan");
    Q_EMIT state().scanFileRequested(scan);
    // The clock stops a millisecond short of the delay, to show that the sheet waits for all of
    // it.
    clock->advance(399ms);
    EXPECT_FALSE(state().scanView());
    clock->advance(1ms);
    EXPECT_EQ(state().scanView(), scan);
}

// The first half checks the texts on missions built by hand, and the second half the action on the
// served feed.
TEST_F(MissionControlModelTest, TriageAllAsksWithTheFolderAndStartsTheInboxAction)
{
    Mission m;
    EXPECT_EQ(ScanFiling::triageTitle(std::nullopt), QStringLiteral("Triage all 0 notes in 0 Ingest?"));
    const QString closing =
        QStringLiteral("Claude on the home base files each into a Project, Area, Concept or Quote, and "
                       "moves open journal to-dos to their Project or Area.");
    // Without a feed the list of notes is empty, and only the line break before the closing text
    // is left.
    EXPECT_EQ(ScanFiling::triageMessage(std::nullopt), QStringLiteral("\n") + closing);
    // At most five notes are listed, and the rest is counted from the total: 7 - 5 = 2, and 10 - 3
    // = 7 where the feed itself carries only three rows.
    const struct
    {
        int rows;
        int total;
        const char* more;
    } cases[] = {{7, 7, "\u2026and 2 more"}, {3, 10, "\u2026and 7 more"}, {3, 3, nullptr}};
    for (const auto& c : cases) {
        m.today.ingest.total = c.total;
        m.today.ingest.rows.clear();
        for (int i = 0; i < c.rows; ++i)
            m.today.ingest.rows.append(
                Mission::IngestRow{QStringLiteral("n%1").arg(i), {}, {}, {}, {}, {}, {}, {}, {}});
        const QStringList lines = ScanFiling::triageMessage(m).split(u'\n');
        EXPECT_EQ(lines.first(), QStringLiteral("\u2022 n0"));
        EXPECT_EQ(lines.count(QStringLiteral("\u2022 n4")), c.rows >= 5 ? 1 : 0);
        // When no remainder is expected, a lone "-" is looked for instead; no line equals that, so
        // the check comes out false as it should.
        EXPECT_EQ(lines.contains(QString::fromUtf8(c.more ? c.more : "-")), c.more != nullptr);
        EXPECT_EQ(lines.last(), closing);
    }

    showWithFeed();
    a.reply("POST", "/mission/run", FakeReply::ok("{}"));
    dialogs.answerNextAlert("Triage all");
    Q_EMIT state().triageAllRequested();
    // The 3 comes from the served feed, the same count that the ingest badge shows.
    EXPECT_EQ(dialogs.alerts().last().title, QStringLiteral("Triage all 3 notes in 0 Ingest?"));
    ASSERT_TRUE(
        waitUntil([this] { return store().notice() == QStringLiteral("Started inbox on the home base."); }));
    EXPECT_EQ(bodyOf(a.requests("/mission/run").first()), (QJsonObject{{"action", "inbox"}}));
}

// The picker is offered when the main base cannot be reached and there is no feed. The steps run
// from a cancelled choice through a refused one to a kept folder, and then to the sample.
TEST_F(MissionControlModelTest, TheVaultPickerKeepsAFolderOrWritesTheSample)
{
    a.stop();
    make();
    model->appeared();
    ASSERT_TRUE(waitUntil([this] { return store().error().has_value(); }));
    VaultPicker& picker = model->vaultPicker();
    EXPECT_TRUE(picker.showsPicker());

    // Cancelled: nothing changes. Refused: its reason replaces the problem.
    dialogs.answerNextFolder(std::nullopt);
    picker.pick();
    EXPECT_FALSE(state().pickingVault());
    device.vault->keepRefusal = QStringLiteral("The phone would not grant access to that folder.");
    dialogs.answerNextFolder(home.path());
    picker.pick();
    EXPECT_EQ(store().error(), QStringLiteral("The phone would not grant access to that folder."));

    // Kept: the store reads it at once.
    device.vault->keepRefusal.reset();
    // This is what the fake vault hands out once the folder is kept. It has to be set before the
    // pick, because the store reads it straight away.
    device.vault->feed = *Mission::decode(bytes(feed("vault")));
    dialogs.answerNextFolder(home.path());
    picker.pick();
    EXPECT_FALSE(store().error());
    // A is still stopped, so the feed can only come from the vault, and the store counts as
    // offline.
    ASSERT_TRUE(waitUntil([this] { return store().offline(); }));
    EXPECT_FALSE(picker.showsPicker());

    // The sample: the old choice dropped first, then recorded as the vault.
    device.vault->sampleFolder = home.path() + QStringLiteral("/Sample Vault");
    picker.useSampleVault();
    // Counts one forget in the whole test, so picking a folder earlier did not drop the old choice
    // this way.
    EXPECT_EQ(device.vault->forgets, 1);
    EXPECT_EQ(KeyValueStore::standard().boolean(QStringLiteral("vaultIsSample")), true);
    EXPECT_EQ(device.vault->folder, home.path() + QStringLiteral("/Sample Vault"));
}

TEST_F(MissionControlModelTest, TheScreenIsTheHandoffActivityUnlessAChatIsOnTop)
{
    showWithFeed();
    model->setSection(MissionSection::calendar);
    // A copy of the current activity, so it can be examined even after a chat replaces it.
    std::optional<UserActivity> current = ActivityCenter::shared().current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->title, QStringLiteral("Calendar"));
    EXPECT_EQ(current->userInfo.value(QStringLiteral("section")).toString(), QStringLiteral("calendar"));
    // While a chat is on top, the screen withdraws its own activity. It is set again when the chat
    // goes.
    model->setChatPushed(true);
    EXPECT_FALSE(ActivityCenter::shared().current());
    model->setChatPushed(false);
    EXPECT_TRUE(ActivityCenter::shared().current());
}

TEST_F(MissionControlModelTest, RefreshingReadsTheSentListOnlyWhileEmailShowsIt)
{
    showWithFeed();
    b.reply("GET", "/mission/sent", FakeReply::ok(R"({"rows":[]})"));
    // Choosing the section alone reads no sent list. Switching to the sent mail below is what
    // causes the first request.
    model->setSection(MissionSection::email);
    state().setEmailSent(true);
    // Waits for the answer as well as the request, so that the refresh does not meet a read still
    // under way.
    ASSERT_TRUE(
        waitUntil([this] { return b.requests("/mission/sent").size() == 1 && !mail().loadingSent(); }));
    EXPECT_EQ(b.requests("/mission/sent").first().target, QByteArray("/mission/sent"));
    bool done = false;
    model->refreshFeed([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    // A refresh asks for "?fresh=1", unlike the first read, which has no query.
    EXPECT_EQ(b.requests("/mission/sent").last().target, QByteArray("/mission/sent?fresh=1"));
    // Taken after the refresh of the sent list, so that the difference below belongs to the next
    // refresh alone.
    const qsizetype refreshes = a.requests("/mission/refresh").size();
    // Back to the inbox: no request; a refresh re-reads every source.
    state().setEmailSent(false);
    // Still the first read and its refresh; going back to the inbox adds none.
    EXPECT_EQ(b.requests("/mission/sent").size(), 2);
    done = false;
    model->refreshFeed([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_EQ(a.requests("/mission/refresh").size(), refreshes + 1);

    // The rows are picked by the folder they lie in, and a folder without any gives an empty list.
    EXPECT_EQ(model->nextRows(QStringLiteral("1 Projects")).size(), 1);
    EXPECT_EQ(model->nextRows(QStringLiteral("2 Areas")).first().name, QStringLiteral("Health"));
    EXPECT_TRUE(model->nextRows(QStringLiteral("3 Resources")).isEmpty());
}
