#pragma once

#include "mission/Mission.h"
#include "mission/MissionJobs.h"

#include <QObject>

#include <functional>

class MissionScreenState;

// How a chip becomes a job, the one definition every place that runs a chip goes through.
// tap() is the routing of a tapped chip: a reply chip opens the draft sheet, a billed chip or a
// calendar add asks first (plan confirmation), anything else runs. runChip() is the run step: a
// calendar add is checked against this device's calendar first (a clash waits in the jobs for the
// clash alert), a mail action runs on this device when it holds an app password for the account,
// and everything else is posted to the chip's Mac through the jobs. It also shows the clash alert
// while the jobs hold a clash. Nothing here reports failures: the jobs publish them.
class MissionChipFlow : public QObject
{
    Q_OBJECT
public:
    MissionChipFlow(MissionJobs& jobs, MissionScreenState& state, QObject* parent = nullptr);

    static QString calendarScript() { return QStringLiteral("brain-calendar-add"); }

    // A tap on a chip of a mail or message row (or the thread reader).
    void tap(const Mission::Chip& chip);
    // The run step; done runs when the job was posted, started on this device, or stopped at a clash.
    void runChip(const Mission::Chip& chip, const MissionJobs::ActionExtras& extras = {},
                 bool checkClash = true, std::function<void()> done = {});

private:
    void showClash();

    MissionJobs& m_jobs;
    MissionScreenState& m_state;
    bool m_clashShown = false;
};
