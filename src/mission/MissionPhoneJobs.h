#pragma once

#include "mission/Mission.h"
#include "mission/MissionJob.h"
#include "mission/PhoneMail.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class MissionJobs;

// The mail actions the store runs on this device over IMAP. Each one waits 4 s, during which it can
// be undone, and runs only after every phone job started before it has ended, so no later job
// overtakes an earlier one. A job the device cannot do goes to the Mac; one that fails while the
// Mac's feed is not live ends "failed". Every step is published through the jobs as a job record
// (id "p<n>-<seconds since 1970>"). Main thread.
class MissionPhoneJobs : public QObject
{
    Q_OBJECT
public:
    explicit MissionPhoneJobs(MissionJobs& jobs);

    void run(const Mission::Chip& chip, PhoneMail::Action action);
    // Whether the job has not finished yet.
    bool owns(const QString& id) const { return m_unfinished.contains(id); }
    // Cancels a job that still waits for its grace period or its turn; false when it runs already.
    bool cancelWaiting(const QString& id);

private:
    struct Job
    {
        QString id;
        Mission::Chip chip;
        PhoneMail::Action action = PhoneMail::Action::archive;
        bool graceOver = false;
        bool cancelled = false;
        bool running = false;
    };

    MissionJob record(const Job& job, const QString& state, const QString& detail = {}) const;
    void pump();
    void start(Job& job);
    void handToMac(const Job& job);
    void finished(const QString& id);

    MissionJobs& m_jobs;
    int m_seq = 0;
    // Oldest first; a cancelled job stays until every job before it has ended.
    QList<Job> m_queue;
    QSet<QString> m_unfinished;
};
