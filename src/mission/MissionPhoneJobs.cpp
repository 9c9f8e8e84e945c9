/*
 * Runs mail actions from a queue, one at a time and in the order they were started. run() appends
 * a job and starts its grace timer; the timer, a cancellation and the end of a job each call
 * pump(), which starts the front job once its grace is over. From start() a job goes on to the
 * jobs' own queue, to the Mac or to a failed record. Each of these has to end in finished(), or
 * the line behind it stays blocked.
 */
#include "mission/MissionPhoneJobs.h"

#include "mission/MissionJobs.h"
#include "mission/MissionStore.h"
#include "platform/Scheduler.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr auto kGrace = 4s;
}

MissionPhoneJobs::MissionPhoneJobs(MissionJobs& jobs) : QObject(&jobs), m_jobs(jobs) {}

MissionJob MissionPhoneJobs::record(const Job& job, const QString& state, const QString& detail) const
{
    MissionJob j;
    j.id = job.id;
    j.script = job.chip.script;
    j.text = job.chip.text;
    j.label = job.chip.label;
    j.billed = false;
    j.hides = true;
    j.undoable = true;
    j.state = state;
    j.detail = detail;
    return j;
}

void MissionPhoneJobs::run(const Mission::Chip& chip, PhoneMail::Action action)
{
    ++m_seq;
    Job job;
    // The sequence number keeps ids apart within one second: the third job, at 1700000000123 ms,
    // is "p3-1700000000".
    job.id = QStringLiteral("p%1-%2").arg(m_seq).arg(Scheduler::shared().nowMs() / 1000);
    job.chip = chip;
    job.action = action;
    m_jobs.setHidden(chip.text, true);
    m_jobs.apply(record(job, QStringLiteral("waiting")));
    m_queue.append(job);
    m_unfinished.insert(job.id);
    Scheduler::shared().after(kGrace, this, [this, id = job.id] {
        // Looked up by id, since a cancelled job may have left the queue before its timer fires.
        for (Job& j : m_queue) {
            if (j.id == id)
                j.graceOver = true;
        }
        pump();
    });
}

bool MissionPhoneJobs::cancelWaiting(const QString& id)
{
    for (Job& j : m_queue) {
        if (j.id != id || j.running)
            continue;
        j.cancelled = true;
        // Its slot in the line stays until the jobs before it have ended.
        m_unfinished.remove(id);
        // pump() may remove the job that j refers to, so j must not be used after it.
        pump();
        return true;
    }
    return false;
}

void MissionPhoneJobs::pump()
{
    while (!m_queue.isEmpty()) {
        Job& front = m_queue.first();
        if (front.cancelled) {
            m_queue.removeFirst();
            continue;
        }
        // Only the front counts: a later job whose grace is over still waits here.
        if (front.running || !front.graceOver)
            return;
        start(front);
        return;
    }
}

void MissionPhoneJobs::start(Job& job)
{
    job.running = true;
    m_jobs.apply(record(job, QStringLiteral("running")));
    // job refers into m_queue, whose entries can move or go, so the callback works on a copy.
    const Job copy = job;
    PhoneMail::shared().run(job.action, job.chip.text, this, [this, copy](const PhoneMail::Result& result) {
        if (result.ok()) {
            m_jobs.apply(record(copy, QStringLiteral("done")));
            m_jobs.queueAfter(PhoneMail::verb(copy.action), result.refs,
                              [this, id = copy.id] { finished(id); });
            return;
        }
        const QString text = result.error->description();
        const bool notFound = result.error->kind == PhoneMail::MailError::Kind::notFound;
        // A message not found here goes to the Mac without a notice, whether or not the feed is
        // live; other failures go there only while it is live.
        if (notFound || m_jobs.m_feed.live()) {
            if (!notFound)
                m_jobs.m_feed.setNotice(QStringLiteral("Mail from this computer failed (") + text +
                                        QStringLiteral("); the home base is doing it."));
            handToMac(copy);
            return;
        }
        m_jobs.apply(record(copy, QStringLiteral("failed"), text));
        finished(copy.id);
    });
}

void MissionPhoneJobs::handToMac(const Job& job)
{
    // The job stays at the front, still running, until the outcome arrives, so the next one waits
    // for the Mac as well.
    m_jobs.runActionFor(job.chip, {}, [this, job](const MissionJobs::ActionOutcome& outcome) {
        // The Mac's own job takes the toast over; when the Mac never got it, this job ends failed
        // rather than leaving its last word ("sent") standing.
        if (outcome.kind == MissionJobs::ActionOutcome::Kind::failed) {
            const QString why =
                outcome.error.isEmpty() ? QStringLiteral("the home base did not take it") : outcome.error;
            m_jobs.apply(record(job, QStringLiteral("failed"), why));
        }
        finished(job.id);
    });
}

void MissionPhoneJobs::finished(const QString& id)
{
    m_unfinished.remove(id);
    if (!m_queue.isEmpty() && m_queue.first().id == id)
        m_queue.removeFirst();
    pump();
}
