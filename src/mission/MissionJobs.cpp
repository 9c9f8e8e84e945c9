/*
 * Sends a chip's action as a request and turns what comes back into the state the screens read:
 * pending keys, hidden keys and the toast. Replies to actions and undos, jobs received over the
 * feed and phone jobs taken back all end in apply, which maps a job's state to its row and the
 * toast. m_jobHome remembers which base runs a job and is filled before apply, so that a later
 * undo goes to the same base.
 */
#include "mission/MissionJobs.h"

#include "main/BaseRequest.h"
#include "mission/MissionAfterQueue.h"
#include "mission/MissionPhoneJobs.h"
#include "mission/MissionStore.h"
#include "platform/Scheduler.h"

#include <QJsonObject>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Counted from the moment a job is seen as done, or from a request that may have arrived without
// an answer, not from the tap that hid the row.
constexpr auto kUnhideAfter = 180s;

// The scripts whose rows hide while their job runs.
const QSet<QString>& hideScripts()
{
    // Looked up when the action starts, before any job exists, so a script missing here keeps its
    // row on show while the request is out. The timed return after "done" goes by the job's own
    // hides flag instead, not by this list.
    static const QSet<QString> scripts{
        QStringLiteral("brain-email-archive"),        QStringLiteral("brain-email-delete"),
        QStringLiteral("brain-email-triage"),         QStringLiteral("brain-email-mark-read"),
        QStringLiteral("brain-email-archive-thread"), QStringLiteral("brain-email-ingest-thread"),
        QStringLiteral("brain-email-ingest"),         QStringLiteral("brain-imessage-mark-read"),
        QStringLiteral("brain-imessage-delete"),      QStringLiteral("brain-imessage-triage-item"),
        QStringLiteral("brain-ingest-delete"),        QStringLiteral("brain-triage-note"),
        QStringLiteral("brain-task-accept"),          QStringLiteral("brain-task-dismiss"),
        QStringLiteral("brain-scan-file-private"),    QStringLiteral("brain-scan-index-anyway"),
        QStringLiteral("brain-scan-make-private"),
    };
    return scripts;
}

// An absent text and an empty one are treated alike: the key is left out of the body altogether.
void insertIfGiven(QJsonObject& body, const QString& key, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        body.insert(key, *value);
}

} // namespace

// The after-queue gets a function rather than a base, so the mail base, or the main one without
// it, is looked up when the queue asks. The phone jobs are built before m_pending, m_hiddenKeys
// and m_toast, which are declared after them; their constructor may keep the reference but must
// not use those members yet.
MissionJobs::MissionJobs(MissionStore& feed, QObject* parent)
    : QObject(parent), m_feed(feed),
      m_afterQueue(new MissionAfterQueue(
          [this] { return m_feed.mailBase() ? m_feed.mailBase() : m_feed.base(); }, this)),
      m_phoneJobs(new MissionPhoneJobs(*this))
{
    connect(&m_feed, &MissionStore::loading, this, [this] { flushAfterQueue(); });
    connect(&m_feed, &MissionStore::jobReceived, this, &MissionJobs::received);
}

MissionJobs::~MissionJobs()
{
    // Deleted by hand because it is created without a parent. This runs before the members are
    // destroyed, so the phone jobs still find the sets and the toast alive while they go.
    delete m_phoneJobs;
}

void MissionJobs::setPending(const QString& key, bool inFlight)
{
    // Keys are held in a set, not counted: two calls with true are undone by one with false, and a
    // call that changes nothing emits nothing.
    if (inFlight == m_pending.contains(key))
        return;
    if (inFlight)
        m_pending.insert(key);
    else
        m_pending.remove(key);
    Q_EMIT pendingChanged();
}

void MissionJobs::setHidden(const QString& key, bool hidden)
{
    if (hidden == m_hiddenKeys.contains(key))
        return;
    if (hidden)
        m_hiddenKeys.insert(key);
    else
        m_hiddenKeys.remove(key);
    Q_EMIT hiddenKeysChanged();
}

void MissionJobs::setToast(const std::optional<MissionJob>& job)
{
    // Compares every field, so the same job with a new state or detail is a change and is
    // announced.
    if (job == m_toast)
        return;
    m_toast = job;
    Q_EMIT toastChanged();
}

void MissionJobs::setCalendarClash(const std::optional<PhoneCalendar::Clash>& clash)
{
    if (clash == m_calendarClash)
        return;
    m_calendarClash = clash;
    Q_EMIT calendarClashChanged();
}

void MissionJobs::received(const MissionJob& job, const std::optional<HomeBase>& base)
{
    // Later requests about the job (undo) go to the Mac that runs it.
    if (base)
        m_jobHome.insert(job.id, *base);
    apply(job);
}

// For callers that need to know only that the request ended; the outcome is dropped, and an empty
// done is allowed.
void MissionJobs::runAction(const Mission::Chip& chip, const ActionExtras& extras, std::function<void()> done)
{
    runActionFor(chip, extras, [done = std::move(done)](const ActionOutcome&) {
        if (done)
            done();
    });
}

void MissionJobs::runActionFor(const Mission::Chip& chip, const ActionExtras& extras,
                               std::function<void(const ActionOutcome&)> done)
{
    // The row is pending under the chip's identity but hidden under its text. A job carries that
    // same text, so apply can bring the row back with nothing but the job in hand.
    const QString key = chip.identity();
    setPending(key, true);
    const bool hid = hideScripts().contains(chip.script);
    if (hid)
        setHidden(chip.text, true);

    QJsonObject body{{QStringLiteral("script"), chip.script},
                     {QStringLiteral("text"), chip.text},
                     {QStringLiteral("label"), chip.label}};
    insertIfGiven(body, QStringLiteral("approved"), extras.approved);
    insertIfGiven(body, QStringLiteral("home"), extras.home);
    insertIfGiven(body, QStringLiteral("plan"), extras.plan);
    const BaseRequest request = BaseRequest::post(QStringLiteral("/mission/action"), body, 15s);
    // Chosen once and captured below, so the job is recorded under the base that was really asked
    // even if the feed's bases change before the answer.
    const std::optional<HomeBase> target = m_feed.home(chip);
    m_feed.requests().send(
        this, target, request,
        [this, chip, key, hid, target, done = std::move(done)](const MissionRequests::Answer& answer) {
            // Starts as a failure; the branches below change only the kind and leave the error
            // text as it was, so a reader has to look at kind first.
            ActionOutcome outcome{ActionOutcome::Kind::failed, answer.error};
            if (answer.body) {
                if (const std::optional<MissionJob> job = MissionJob::decode(*answer.body)) {
                    if (target)
                        m_jobHome.insert(job->id, *target);
                    // The home is stored before this call because apply announces the toast, and
                    // an undo started from there looks the base up in m_jobHome.
                    apply(*job);
                    outcome.kind = ActionOutcome::Kind::job;
                } else {
                    // A 2xx that is no job: the Mac has it; its updates will say what became of it.
                    outcome.kind = ActionOutcome::Kind::maybeDelivered;
                }
            } else if (answer.mayHaveArrived() && !m_feed.offline() && (m_feed.live() || m_feed.mission())) {
                // The request may have reached the Mac before the connection went (a time-out, or the
                // connection lost after sending), and a Mac feed is on show: take it as sent. A
                // refused connection or a missing address never counts.
                m_feed.setError(std::nullopt);
                m_feed.setNotice(QStringLiteral("Sent. Waiting to hear back from the home base."));
                if (hid)
                    unhideLater(chip.text);
                outcome.kind = ActionOutcome::Kind::maybeDelivered;
            } else if (hid) {
                // A plain failure means that no job will report on this row, so it comes back at
                // once instead of after the delay.
                setHidden(chip.text, false);
            }
            // Cleared before done runs, so the callback already finds the chip free.
            setPending(key, false);
            if (done)
                done(outcome);
        });
}

void MissionJobs::runOnPhone(const Mission::Chip& chip, PhoneMail::Action action)
{
    m_phoneJobs->run(chip, action);
}

// A job on show is replaced by each of its own updates, while a different job takes the toast only
// if it is neither done nor undone. With job "b" on show, "a" arriving as done leaves the toast
// alone, but "a" arriving as failed replaces "b".
void MissionJobs::apply(const MissionJob& job)
{
    const bool failed = job.state == QLatin1StringView("failed");
    const bool undone = job.state == QLatin1StringView("undone");
    const bool done = job.state == QLatin1StringView("done");
    if (failed || undone)
        setHidden(job.text, false);
    // A finished job that is not on show does not take the toast.
    if ((m_toast && m_toast->id == job.id) || (!done && !undone))
        setToast(job);
    // A failed job has just taken the toast, which words its detail, so an error left in the feed
    // is cleared.
    if (failed)
        m_feed.setError(std::nullopt);
    // Failed and undone jobs had their row brought back above; only a finished one waits for the
    // timer.
    if (done && job.hides)
        unhideLater(job.text);
}

void MissionJobs::undo(const MissionJob& job, std::function<void()> done)
{
    if (m_phoneJobs->owns(job.id)) {
        // A phone job can be taken back only while it waits; no request is made either way.
        if (job.state == QLatin1StringView("waiting") && m_phoneJobs->cancelWaiting(job.id)) {
            setHidden(job.text, false);
            // No base answers for a phone job, so its final state is made up here. With billed
            // false the toast reads "undone" rather than "cancelled", and apply puts it up only if
            // this job is still on show.
            MissionJob undone;
            undone.id = job.id;
            undone.script = job.script;
            undone.text = job.text;
            undone.label = job.label;
            undone.billed = false;
            undone.hides = true;
            undone.undoable = true;
            undone.state = QStringLiteral("undone");
            apply(undone);
        }
        if (done)
            done();
        return;
    }
    // The row comes back before the base has answered; the reply handler hides it again if the
    // undo fails.
    setHidden(job.text, false);
    const auto it = m_jobHome.constFind(job.id);
    // A job whose base was never recorded is undone at the main base.
    const std::optional<HomeBase> target = it != m_jobHome.constEnd() ? std::optional(*it) : m_feed.base();
    const BaseRequest request =
        BaseRequest::post(QStringLiteral("/mission/undo"), QJsonObject{{QStringLiteral("id"), job.id}}, 15s);
    m_feed.requests().send(this, target, request,
                           [this, job, done = std::move(done)](const MissionRequests::Answer& answer) {
                               const std::optional<MissionJob> back =
                                   answer.body ? MissionJob::decode(*answer.body) : std::nullopt;
                               // No job back covers both a failed request and a body that does not
                               // decode. The row is then hidden again only while the toast still
                               // shows this job in a state other than undone; once the toast is
                               // dismissed or taken by another job, the row stays visible.
                               if (back) {
                                   apply(*back);
                               } else if (job.hides && m_toast && m_toast->id == job.id &&
                                          m_toast->state != QLatin1StringView("undone")) {
                                   // The undo did not go through: the job still runs, so its row stays
                                   // hidden.
                                   setHidden(job.text, true);
                               }
                               if (done)
                                   done();
                           });
}

void MissionJobs::unhideLater(const QString& key)
{
    // Never cancelled: a row hidden again meanwhile still comes back when an older timer fires.
    Scheduler::shared().after(kUnhideAfter, this, [this, key] { setHidden(key, false); });
}

void MissionJobs::undoCalendarAdd(const QString& uid, std::function<void()> done)
{
    // The prefix keeps calendar keys apart from chip identities in the shared pending set. A
    // second call for the same uid sends nothing and runs its done at once, while the first
    // request is still out.
    const QString key = QStringLiteral("cal|") + uid;
    if (m_pending.contains(key)) {
        if (done)
            done();
        return;
    }
    setPending(key, true);
    const BaseRequest request = BaseRequest::post(QStringLiteral("/mission/calendar-undo"),
                                                  QJsonObject{{QStringLiteral("uid"), uid}}, 50s);
    m_feed.requests().send(this, m_feed.mailBase() ? m_feed.mailBase() : m_feed.base(), request,
                           [this, key, done = std::move(done)](const MissionRequests::Answer& answer) {
                               if (answer.ok())
                                   m_feed.setNotice(QStringLiteral("Removed from the calendar."));
                               setPending(key, false);
                               if (done)
                                   done();
                           });
}

void MissionJobs::queueAfter(const QString& verb, const QStringList& refs, std::function<void()> done)
{
    m_afterQueue->queue(verb, refs, std::move(done));
}

void MissionJobs::flushAfterQueue(std::function<void()> done)
{
    m_afterQueue->flush(std::move(done));
}
