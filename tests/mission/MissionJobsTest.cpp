/*
 * Follows a chip from its start to its end: which base it is sent to, what is posted, what the
 * toast and the error line say, and when its row is hidden or comes back. Each test begins with
 * startThree(), which sets up A as the main base, B for mail and C for texts. Actions go straight
 * to one of these, while phone jobs go to the fake mail service first and may reach a base when
 * that fails. Delays run on the manual clock; replies are awaited in real time.
 */
#include "MissionStoreFixture.h"

#include "mission/MissionAfterQueue.h"

#include <QJsonArray>

using namespace std::chrono_literals;
using namespace MissionFixtures;

namespace {

Mission::Chip makeChip(const QString& label, const QString& script, const QString& text, bool billed = false)
{
    return {label, script, text, billed};
}

class MissionJobsTest : public MissionStoreFixture
{
protected:
    // Echoes the posted text back as a job, so a test can foresee the id: text t1 gives job-t1.
    // Script and label are the defaults of job(), whatever was posted. A second call for the same
    // server replaces the answer, which lets a test change the state between actions.
    void answerActions(FakeHomeBase& server, const QString& state = QStringLiteral("running"))
    {
        server.handle("POST", "/mission/action",
                      [state](const FakeRequest& r, FakeHomeBase::Responder respond) {
                          const QJsonObject body = QJsonDocument::fromJson(r.body).object();
                          respond(FakeReply::ok(bytes(job("job-" + body.value("text").toString(), state,
                                                          body.value("text").toString()))));
                      });
    }
    // Returns once the action has called done, so the checks that follow see the outcome and not a
    // request on its way.
    void runAction(const Mission::Chip& chip, const MissionJobs::ActionExtras& extras = {})
    {
        runToEnd([&](auto done) { jobs->runAction(chip, extras, done); });
    }
};

} // namespace

TEST_F(MissionJobsTest, ChipsGoToTheMacThatHoldsTheirRow)
{
    startThree();
    // The calendar chip of the text row and the archive chip of the mail row are taken from the
    // store's own feed, so that they equal what is on show.
    const Mission::Chip onTextRow = store->mission()->messages.first().buttons.last();
    const Mission::Chip onMailRow = store->mission()->email.first().buttons.first();
    // Rows come first, scripts second. onTextRow carries brain-calendar-add and goes to C because
    // C's row shows it; the same chip with another label matches no row, and its script leads to
    // A.
    const struct
    {
        Mission::Chip chip;
        const char* base;
    } cases[] = {
        {makeChip("reply", "brain-imessage-reply", "anything"), "C"},
        {onTextRow, "C"},
        {onMailRow, "B"},
        // Found on no list: by script.
        {makeChip("draft", "brain-draft-reply", "x"), "B"},
        {makeChip("archive", "brain-email-archive", "not on show"), "B"},
        {makeChip("note", "brain-triage-note", "0 Ingest/a.md"), "A"},
        // A chip equal to a shown one but for its label is another chip.
        {makeChip("other label", onTextRow.script, onTextRow.text, onTextRow.billed), "A"},
        {makeChip("triage", "brain-imessage-triage-item", "elsewhere", true), "C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store->home(c.chip)->id, QLatin1StringView(c.base)) << c.chip.script.toStdString();

    // Without the mail and texts Macs, everything goes to the main base.
    store->start(baseOn(a, QStringLiteral("A")), std::nullopt, std::nullopt);
    for (const auto& c : cases)
        EXPECT_EQ(store->home(c.chip)->id, QStringLiteral("A"));
}

TEST_F(MissionJobsTest, AnActionPostsItsChipAndShowsTheJobThatComesBack)
{
    startThree();
    // B alone is given an answer, so the action has to reach the mail Mac to bring back a job.
    answerActions(b);
    const Mission::Chip chip = store->mission()->email.first().buttons.first();
    bool pendingSeen = false;
    bool hiddenSeen = false;
    // pending is empty again when runAction() returns, so what it held in between has to be caught
    // from the signal. The key is script and text joined by a bar.
    QObject::connect(jobs.get(), &MissionJobs::pendingChanged, jobs.get(), [&] {
        pendingSeen = pendingSeen || jobs->pending().contains(QStringLiteral("brain-email-archive|gm:mail"));
        hiddenSeen = hiddenSeen || jobs->hiddenKeys().contains(QStringLiteral("gm:mail"));
    });
    runAction(chip, {QStringLiteral(""), std::nullopt, QStringLiteral("the plan")});
    EXPECT_TRUE(pendingSeen);
    EXPECT_TRUE(hiddenSeen);
    EXPECT_TRUE(jobs->pending().isEmpty());
    ASSERT_EQ(b.requests("/mission/action").size(), 1);
    const FakeRequest post = b.requests("/mission/action").first();
    EXPECT_EQ(post.header("Content-Type"), QByteArray("application/json"));
    // The plan text goes along with the action; the billed flag does not.
    EXPECT_EQ(bodyOf(post), (QJsonObject{{"script", "brain-email-archive"},
                                         {"text", "gm:mail"},
                                         {"label", "archive"},
                                         {"plan", "the plan"}}));
    ASSERT_TRUE(jobs->toast());
    EXPECT_EQ(jobs->toast()->id, QStringLiteral("job-gm:mail"));
    // The job came back running, so its row stays hidden although the request is over.
    EXPECT_TRUE(jobs->hiddenKeys().contains(QStringLiteral("gm:mail")));

    // Its undo goes to the Mac that runs it; the row shows at once.
    b.reply("POST", "/mission/undo", FakeReply::ok(bytes(job("job-gm:mail", "undone", "gm:mail"))));
    // The reply carries the same id with the state undone, which replaces the running job in the
    // toast.
    runToEnd([&](auto done) { jobs->undo(*jobs->toast(), done); });
    EXPECT_EQ(bodyOf(b.requests("/mission/undo").first()), (QJsonObject{{"id", "job-gm:mail"}}));
    EXPECT_TRUE(a.requests("/mission/undo").isEmpty());
    EXPECT_EQ(jobs->toast()->state, QStringLiteral("undone"));
    EXPECT_FALSE(jobs->hiddenKeys().contains(QStringLiteral("gm:mail")));
}

TEST_F(MissionJobsTest, ARequestThatMayHaveArrivedCountsAsSent)
{
    startThree();
    const Mission::Chip chip = store->mission()->email.first().buttons.first();
    // The connection is lost after the request went out.
    b.reply("POST", "/mission/action", FakeReply::failing(FakeReply::Fault::drop));
    runAction(chip);
    // The server may have done the work before the connection broke, so this is told as a notice;
    // an error would invite the user to send it a second time.
    EXPECT_FALSE(store->error());
    EXPECT_EQ(store->notice(), QStringLiteral("Sent. Waiting to hear back from the home base."));
    EXPECT_TRUE(jobs->hiddenKeys().contains(QStringLiteral("gm:mail")));
    // With no further word the row stays away for 180 s: still hidden after 179, back after 179 +
    // 1.
    clock->advance(179s);
    EXPECT_TRUE(jobs->hiddenKeys().contains(QStringLiteral("gm:mail")));
    clock->advance(1s);
    EXPECT_FALSE(jobs->hiddenKeys().contains(QStringLiteral("gm:mail")));
}

TEST_F(MissionJobsTest, ARefusalOrAnUnreachableMacShowsTheRowAgainAtOnce)
{
    startThree();
    const Mission::Chip chip = store->mission()->email.first().buttons.first();
    // The base's own words, from the error key of the reply, become the error line. A clear
    // refusal means that nothing is under way, so the row need not wait out the 180 s.
    b.reply("POST", "/mission/action", FakeReply::withStatus(409, R"({"error":"Already archived."})"));
    runAction(chip);
    EXPECT_EQ(store->error(), QStringLiteral("Already archived."));
    EXPECT_FALSE(store->notice());
    EXPECT_FALSE(jobs->hiddenKeys().contains(QStringLiteral("gm:mail")));

    // A refused connection never counts as delivered, feed or not. The restart loads A's feed
    // again, and a feed that arrives clears the error line: wait for it before acting.
    serveFeed(a, QStringLiteral("again"));
    store->start(baseOn(a, QStringLiteral("A")), unreachable(QStringLiteral("B")),
                 baseOn(c, QStringLiteral("C")));
    ASSERT_TRUE(waitUntil([this] {
        return store->mission() &&
               store->mission()->today.calendar.first().title == QStringLiteral("Standup again");
    }));
    // The chip is a copy from the earlier feed. Whether or not its row is still on show,
    // brain-email-archive goes to B, which now refuses the connection.
    runAction(chip);
    ASSERT_TRUE(store->error());
    // Just the beginning is compared, since the reason after the colon comes from the failed
    // connection.
    EXPECT_TRUE(store->error()->startsWith(QStringLiteral("Can't reach the home base: ")));
    EXPECT_FALSE(store->notice());
    EXPECT_FALSE(jobs->hiddenKeys().contains(QStringLiteral("gm:mail")));

    // No address at all.
    store->start(std::nullopt, std::nullopt, std::nullopt);
    // There is no base to ask, so the error tells the user where to set one. Neither a hidden row
    // nor a pending key may be left behind, as no answer will come to clear it.
    runAction(makeChip("done", "brain-task-accept", "t"));
    EXPECT_EQ(store->error(),
              QStringLiteral("Set the home base's address in Settings \u2192 Other machines first."));
    EXPECT_TRUE(jobs->hiddenKeys().isEmpty());
    EXPECT_TRUE(jobs->pending().isEmpty());
}

TEST_F(MissionJobsTest, JobUpdatesTakeTheToastByTheirState)
{
    startThree();
    // brain-task-accept belongs to A here; the text tells the jobs apart and becomes part of their
    // ids.
    const auto chipFor = [](const QString& text) { return makeChip("done", "brain-task-accept", text); };
    answerActions(a, QStringLiteral("running"));
    runAction(chipFor(QStringLiteral("t1")));
    EXPECT_EQ(jobs->toast()->id, QStringLiteral("job-t1"));

    // A finished job that is not on show leaves the toast alone; its row comes back 180 s later.
    answerActions(a, QStringLiteral("done"));
    runAction(chipFor(QStringLiteral("t2")));
    EXPECT_EQ(jobs->toast()->id, QStringLiteral("job-t1"));
    EXPECT_TRUE(jobs->hiddenKeys().contains(QStringLiteral("t2")));
    clock->advance(180s);
    EXPECT_FALSE(jobs->hiddenKeys().contains(QStringLiteral("t2")));

    // A failure always takes it, clears the error line and shows the row at once.
    store->setError(QStringLiteral("old"));
    answerActions(a, QStringLiteral("failed"));
    runAction(chipFor(QStringLiteral("t3")));
    EXPECT_EQ(jobs->toast()->id, QStringLiteral("job-t3"));
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(jobs->hiddenKeys().contains(QStringLiteral("t3")));
    // The job on show may finish.
    jobs->apply(*MissionJob::fromJson(job("job-t3", "undone", "t3")));
    // The toast follows because the update has the id already on show. t2 above had ended as well,
    // but under another id than the toast's.
    EXPECT_EQ(jobs->toast()->state, QStringLiteral("undone"));

    // Updates on a feed link's socket belong to that Mac: their undo goes there.
    ASSERT_TRUE(waitUntil([this] { return c.sockets("/mission").size() == 1; }));
    // The id t1 is new to the toast, which held job-t3, and a running job takes it over.
    c.sendText("/mission",
               QString::fromUtf8(Json::compact(QJsonObject{{"type", "job"}, {"job", job("t1", "running")}})));
    ASSERT_TRUE(waitUntil([this] { return jobs->toast()->id == QStringLiteral("t1"); }));
    c.reply("POST", "/mission/undo", FakeReply::ok(bytes(job("t1", "undone"))));
    runToEnd([&](auto done) { jobs->undo(*jobs->toast(), done); });
    // By its script, brain-email-archive, this job would belong to B. The undo reaches C, so the
    // link the job came in on decides.
    EXPECT_EQ(c.requests("/mission/undo").size(), 1);
}

TEST_F(MissionJobsTest, AFailedUndoHidesTheRowAgainWhileTheJobStillRuns)
{
    startThree();
    answerActions(a, QStringLiteral("running"));
    runAction(makeChip("done", "brain-task-accept", "t1"));
    a.reply("POST", "/mission/undo", FakeReply::withStatus(500));
    // The undo gives the row back before the base has answered. The answer is 500, so the job
    // still runs and the row has to go again.
    runToEnd([&](auto done) { jobs->undo(*jobs->toast(), done); });
    // A refusal that brings no text of its own gets this general sentence with the status in it.
    EXPECT_EQ(store->error(), QStringLiteral("The home base said no (500)."));
    EXPECT_TRUE(jobs->hiddenKeys().contains(QStringLiteral("t1")));
}

TEST_F(MissionJobsTest, PhoneJobsWaitFourSecondsAndRunOneAtATime)
{
    startThree();
    const Mission::Chip first = makeChip("archive", "brain-email-archive", "icloud:1");
    const Mission::Chip second = makeChip("delete", "brain-email-delete", "gm:2");
    jobs->runOnPhone(first, PhoneMail::Action::archive);
    ASSERT_TRUE(jobs->toast());
    const QString firstId = jobs->toast()->id;
    EXPECT_TRUE(firstId.startsWith(QStringLiteral("p1-")));
    // The id is p, a running number, a dash and the clock's whole seconds, so the next job's id
    // starts with p2.
    EXPECT_EQ(firstId, QStringLiteral("p1-%1").arg(clock->nowMs() / 1000));
    EXPECT_EQ(jobs->toast()->state, QStringLiteral("waiting"));
    EXPECT_EQ(jobs->toast()->line(), QStringLiteral("Archive in 4 s"));
    EXPECT_TRUE(jobs->hiddenKeys().contains(QStringLiteral("icloud:1")));
    // The second job is queued at 1 s, so its own 4 s end at 5 s.
    clock->advance(1s);
    jobs->runOnPhone(second, PhoneMail::Action::deleteMessage);
    EXPECT_TRUE(jobs->toast()->id.startsWith(QStringLiteral("p2-")));

    // 1 s and 3 s complete the first job's wait of 4 s, and the mail service gets its call. The
    // toast, which had moved to the second job, shows the first again as it starts running.
    clock->advance(3s);
    ASSERT_EQ(device.mail->calls.size(), 1);
    EXPECT_EQ(device.mail->calls[0].ref, QStringLiteral("icloud:1"));
    EXPECT_EQ(jobs->toast()->state, QStringLiteral("running"));
    // The second's grace is over, but the first still runs.
    clock->advance(10s);
    // 14 s have passed and the second job was due at 5, yet the mail service has one call, since
    // the first is not finished.
    EXPECT_EQ(device.mail->calls.size(), 1);

    // Scripted before finish(), because success is followed by this request.
    b.reply("POST", "/mission/after", FakeReply::ok("{}"));
    device.mail->finish(0, PhoneMail::Result{{QStringLiteral("<m1@x>")}, std::nullopt});
    // Done, then the mail Mac is told, then the next job runs.
    ASSERT_TRUE(waitUntil([this] { return device.mail->calls.size() == 2; }));
    // The message ids returned by the mail service are passed on as refs, so the mail Mac learns
    // which messages were archived.
    EXPECT_EQ(bodyOf(b.requests("/mission/after").first()),
              (QJsonObject{{"verb", "archive"}, {"refs", QJsonArray{"<m1@x>"}}}));
    // B accepted the report, so nothing of it stays in the stored queue.
    EXPECT_TRUE(MissionAfterQueue::stored().isEmpty());
    EXPECT_EQ(device.mail->calls[1].action, PhoneMail::Action::deleteMessage);
}

TEST_F(MissionJobsTest, AWaitingPhoneJobCanBeTakenBack)
{
    startThree();
    jobs->runOnPhone(makeChip("archive", "brain-email-archive", "gm:1"), PhoneMail::Action::archive);
    // A copy, because the toast itself changes during the undo.
    const MissionJob waiting = *jobs->toast();
    // The job has not left this computer, so the undo ends it here, and neither base gets a
    // request.
    runToEnd([&](auto done) { jobs->undo(waiting, done); });
    EXPECT_EQ(jobs->toast()->id, waiting.id);
    EXPECT_EQ(jobs->toast()->line(), QStringLiteral("Archive undone"));
    EXPECT_FALSE(jobs->hiddenKeys().contains(QStringLiteral("gm:1")));
    EXPECT_TRUE(a.requests("/mission/undo").isEmpty());
    EXPECT_TRUE(b.requests("/mission/undo").isEmpty());

    // A job taken back while another runs before it: never reaches the mail server, and the one
    // after it still waits its turn.
    jobs->runOnPhone(makeChip("archive", "brain-email-archive", "gm:2"), PhoneMail::Action::archive);
    jobs->runOnPhone(makeChip("archive", "brain-email-archive", "gm:3"), PhoneMail::Action::archive);
    // Taken while gm:3 is on show, since queueing gm:4 replaces the toast.
    const MissionJob third = *jobs->toast();
    jobs->runOnPhone(makeChip("archive", "brain-email-archive", "gm:4"), PhoneMail::Action::archive);
    runToEnd([&](auto done) { jobs->undo(third, done); });
    // The jobs were queued at the same clock time, so their waits end together: gm:2 runs, gm:3 is
    // out and gm:4 stands behind gm:2.
    clock->advance(4s);
    ASSERT_EQ(device.mail->calls.size(), 1);
    EXPECT_EQ(device.mail->calls[0].ref, QStringLiteral("gm:2"));
    EXPECT_EQ(device.mail->calls.size(), 1);

    // A running phone job cannot be taken back.
    const MissionJob running = *jobs->toast();
    ASSERT_EQ(running.state, QStringLiteral("running"));
    // runToEnd needs done to be called even when undo() has nothing it can take back.
    runToEnd([&](auto done) { jobs->undo(running, done); });
    EXPECT_EQ(jobs->toast()->state, QStringLiteral("running"));

    device.mail->finish(0, PhoneMail::Result{{QStringLiteral("<2@x>")}, std::nullopt});
    ASSERT_TRUE(waitUntil([this] { return device.mail->calls.size() == 2; }));
    // The second call is gm:4, so the job taken back was passed over and did not hold up the
    // queue.
    EXPECT_EQ(device.mail->calls[1].ref, QStringLiteral("gm:4"));
}

TEST_F(MissionJobsTest, PhoneMailThatFailsGoesToTheMacOrEndsFailed)
{
    startThree();
    answerActions(b);
    const Mission::Chip chip = makeChip("archive", "brain-email-archive", "gm:9");

    // Not found: the Mac does it, without a notice, live or not.
    jobs->runOnPhone(chip, PhoneMail::Action::archive);
    clock->advance(4s);
    // The indexes 0, 1 and 2 in this test are three runs of the same chip, in the order they
    // reached the mail service.
    device.mail->finish(
        0, PhoneMail::Result{{}, PhoneMail::MailError{PhoneMail::MailError::Kind::notFound, {}}});
    ASSERT_TRUE(waitRequests(b, "/mission/action", 1));
    ASSERT_TRUE(waitUntil([this] { return jobs->toast()->id == QStringLiteral("job-gm:9"); }));
    EXPECT_FALSE(store->notice());

    // Another failure while the socket is down: the phone job ends failed with the reason.
    jobs->runOnPhone(chip, PhoneMail::Action::archive);
    clock->advance(4s);
    // The store turns live with the feed frame sent further down; until then a timeout is not
    // handed to the Mac.
    device.mail->finish(1,
                        PhoneMail::Result{{}, PhoneMail::MailError{PhoneMail::MailError::Kind::timeout, {}}});
    EXPECT_EQ(jobs->toast()->state, QStringLiteral("failed"));
    EXPECT_EQ(jobs->toast()->line(), QStringLiteral("Archive failed: the mail server took too long"));
    EXPECT_FALSE(jobs->hiddenKeys().contains(QStringLiteral("gm:9")));

    // While live, the Mac takes over and the notice says so.
    ASSERT_TRUE(waitUntil([this] { return a.sockets("/mission").size() == 1; }));
    // This frame from A makes the store live, although the mail action itself goes to B.
    a.sendText("/mission", feedFrame(QStringLiteral("main")));
    ASSERT_TRUE(waitUntil([this] { return store->live(); }));
    jobs->runOnPhone(chip, PhoneMail::Action::archive);
    clock->advance(4s);
    device.mail->finish(
        2, PhoneMail::Result{{}, PhoneMail::MailError{PhoneMail::MailError::Kind::refused, "NO [AUTH] bad"}});
    // The mail server's own words stand between the brackets, so the user can see why this
    // computer could not do it.
    EXPECT_EQ(store->notice(),
              QStringLiteral(
                  "Mail from this computer failed (server said: NO [AUTH] bad); the home base is doing it."));
    // Two in all: one for the message that was not found and one for this refusal. The timeout
    // sent none.
    ASSERT_TRUE(waitRequests(b, "/mission/action", 2));
}

TEST_F(MissionJobsTest, APhoneJobWhoseHandOffFailsEndsFailed)
{
    startThree();
    b.reply("POST", "/mission/action", FakeReply::withStatus(503));
    jobs->runOnPhone(makeChip("archive", "brain-email-archive", "gm:5"), PhoneMail::Action::archive);
    clock->advance(4s);
    // Not found leads to a hand-off, and B turns that down with 503, so neither side has done the
    // job.
    device.mail->finish(
        0, PhoneMail::Result{{}, PhoneMail::MailError{PhoneMail::MailError::Kind::notFound, {}}});
    ASSERT_TRUE(waitUntil([this] { return jobs->toast()->state == QStringLiteral("failed"); }));
    // The reason ends up in the job's detail and the error line stays empty, unlike an action sent
    // straight to a base: here the toast already tells of the failure.
    EXPECT_EQ(jobs->toast()->detail, QStringLiteral("The home base said no (503)."));
    EXPECT_FALSE(store->error());
}

TEST_F(MissionJobsTest, ACalendarUndoRunsOncePerEvent)
{
    startThree();
    // The reply is held back so that the second undo comes while the first is still open.
    FakeHomeBase::Responder held;
    b.handle("POST", "/mission/calendar-undo",
             [&held](const FakeRequest&, FakeHomeBase::Responder respond) { held = std::move(respond); });
    bool done = false;
    jobs->undoCalendarAdd(QStringLiteral("uid-1"), [&done] { done = true; });
    EXPECT_TRUE(jobs->pending().contains(QStringLiteral("cal|uid-1")));
    // The key cal|uid-1 is already pending, so this call ends without a request of its own, yet
    // still reports that it is done.
    runToEnd([&](auto end) { jobs->undoCalendarAdd(QStringLiteral("uid-1"), end); });
    // The request needs real time to reach the server, and held is empty until then.
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    EXPECT_EQ(b.requests("/mission/calendar-undo").size(), 1);
    // A success status without a body is enough to finish the first call, set the notice and clear
    // its key.
    held(FakeReply::withStatus(204));
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_EQ(store->notice(), QStringLiteral("Removed from the calendar."));
    EXPECT_TRUE(jobs->pending().isEmpty());
}
