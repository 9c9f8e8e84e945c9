// Jobs: which home base runs a chip, running it there or on this device, applying job updates,
// undo, and the timers that bring hidden rows back.
#include "mission/MissionStore.h"

#include "main/BaseRequest.h"
#include "mission/MissionPhoneJobs.h"
#include "platform/Scheduler.h"

#include <QJsonObject>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kUnhideAfter = 180s;

// The scripts whose rows hide while their job runs.
const QSet<QString>& hideScripts()
{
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

bool holdsChip(const QList<Mission::Row>& rows, const Mission::Chip& chip)
{
    for (const Mission::Row& row : rows) {
        if (row.buttons.contains(chip))
            return true;
    }
    return false;
}

void insertIfGiven(QJsonObject& body, const QString& key, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        body.insert(key, *value);
}

} // namespace

std::optional<HomeBase> MissionStore::home(const Mission::Chip& chip) const
{
    const auto texts = [this] { return m_textBase ? m_textBase : m_base; };
    const auto mail = [this] { return m_mailBase ? m_mailBase : m_base; };
    if (chip.script.startsWith(QLatin1StringView("brain-imessage")))
        return texts();
    if (m_mission && holdsChip(m_mission->messages, chip))
        return texts();
    if (m_mission && holdsChip(m_mission->email, chip))
        return mail();
    if (chip.script.startsWith(QLatin1StringView("brain-email")) ||
        chip.script == QLatin1StringView("brain-draft-reply"))
        return mail();
    return m_base;
}

void MissionStore::runAction(const Mission::Chip& chip, const ActionExtras& extras,
                             std::function<void()> done)
{
    runActionFor(chip, extras, [done = std::move(done)](ActionOutcome) {
        if (done)
            done();
    });
}

void MissionStore::runActionFor(const Mission::Chip& chip, const ActionExtras& extras,
                                std::function<void(ActionOutcome)> done)
{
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
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/action");
    request.body = body;
    request.timeout = 15s;
    const std::optional<HomeBase> target = home(chip);
    perform(target, request,
            [this, chip, key, hid, target, done = std::move(done)](const std::optional<QByteArray>& reply) {
                ActionOutcome outcome = ActionOutcome::failed;
                if (reply) {
                    if (const std::optional<MissionJob> job = MissionJob::decode(*reply)) {
                        if (target)
                            m_jobHome.insert(job->id, *target);
                        apply(*job);
                        outcome = ActionOutcome::job;
                    } else {
                        // A 2xx that is no job: the Mac has it; its updates will say what became of it.
                        outcome = ActionOutcome::maybeDelivered;
                    }
                } else if (mayHaveArrived() && !m_offline && (live() || m_mission)) {
                    // The request may have reached the Mac before the connection went (a time-out, or the
                    // connection lost after sending), and a Mac feed is on show: take it as sent. A
                    // refused connection or a missing address never counts.
                    setError(std::nullopt);
                    setNotice(QStringLiteral("Sent. Waiting to hear back from the home base."));
                    if (hid)
                        unhideLater(chip.text);
                    outcome = ActionOutcome::maybeDelivered;
                } else if (hid) {
                    setHidden(chip.text, false);
                }
                setPending(key, false);
                if (done)
                    done(outcome);
            });
}

void MissionStore::runOnPhone(const Mission::Chip& chip, PhoneMail::Action action)
{
    m_phoneJobs->run(chip, action);
}

void MissionStore::apply(const MissionJob& job)
{
    const bool failed = job.state == QLatin1StringView("failed");
    const bool undone = job.state == QLatin1StringView("undone");
    const bool done = job.state == QLatin1StringView("done");
    if (failed || undone)
        setHidden(job.text, false);
    // A finished job that is not on show does not take the toast.
    if ((m_toast && m_toast->id == job.id) || (!done && !undone))
        setToast(job);
    if (failed)
        setError(std::nullopt);
    if (done && job.hides)
        unhideLater(job.text);
}

void MissionStore::undo(const MissionJob& job, std::function<void()> done)
{
    if (m_phoneJobs->owns(job.id)) {
        // A phone job can be taken back only while it waits; no request is made either way.
        if (job.state == QLatin1StringView("waiting") && m_phoneJobs->cancelWaiting(job.id)) {
            setHidden(job.text, false);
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
    setHidden(job.text, false);
    const auto it = m_jobHome.constFind(job.id);
    const std::optional<HomeBase> target = it != m_jobHome.constEnd() ? std::optional(*it) : m_base;
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/undo");
    request.body = QJsonObject{{QStringLiteral("id"), job.id}};
    request.timeout = 15s;
    perform(target, request, [this, job, done = std::move(done)](const std::optional<QByteArray>& reply) {
        const std::optional<MissionJob> back = reply ? MissionJob::decode(*reply) : std::nullopt;
        if (back) {
            apply(*back);
        } else if (job.hides && m_toast && m_toast->id == job.id &&
                   m_toast->state != QLatin1StringView("undone")) {
            // The undo did not go through: the job still runs, so its row stays hidden.
            setHidden(job.text, true);
        }
        if (done)
            done();
    });
}

void MissionStore::unhideLater(const QString& key)
{
    // Never cancelled: a row hidden again meanwhile still comes back when an older timer fires.
    Scheduler::shared().after(kUnhideAfter, this, [this, key] { setHidden(key, false); });
}
