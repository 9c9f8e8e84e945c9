/*
 * Routes a chip from a tap to the place where it runs. tap() decides between drafting, asking and
 * running; runChip() then chooses between a clash check, this device and the jobs object. A clash
 * found on the way is stored in the jobs, whose change signal brings up the alert, and "Add
 * anyway" leads back into runChip().
 */
#include "mission/MissionChipFlow.h"

#include "mission/MissionScreenState.h"
#include "mission/PhoneCalendar.h"
#include "mission/PhoneMail.h"
#include "ui/DialogFacade.h"

MissionChipFlow::MissionChipFlow(MissionJobs& jobs, MissionScreenState& state, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_state(state)
{
    connect(&m_jobs, &MissionJobs::calendarClashChanged, this, &MissionChipFlow::showClash);
}

void MissionChipFlow::tap(const Mission::Chip& chip)
{
    // Reply scripts are tested first, so a billed reply chip opens the draft instead of the
    // confirmation.
    if (replyScripts().contains(chip.script)) {
        m_state.setDrafting(chip);
        return;
    }
    // A calendar add always asks first, billed or not.
    if (chip.billed || chip.script == calendarScript()) {
        Q_EMIT m_state.confirmRequested(chip);
        return;
    }
    runChip(chip);
}

void MissionChipFlow::runChip(const Mission::Chip& chip, const MissionJobs::ActionExtras& extras,
                              bool checkClash, std::function<void()> done)
{
    // Holds its own copy of done because it may run after this call has returned, and it accepts
    // an empty one.
    const auto finish = [done] {
        if (done)
            done();
    };
    if (checkClash && chip.script == calendarScript()) {
        PhoneCalendar::shared().clash(
            chip, this, [this, chip, extras, finish](const std::optional<PhoneCalendar::Clash>& clash) {
                if (clash) {
                    m_jobs.setCalendarClash(clash);
                    finish();
                    return;
                }
                // The second pass has the check switched off, which keeps the recursion to one
                // level and takes the chip on to the steps below.
                runChip(chip, extras, false, finish);
            });
        return;
    }
    // A mail action without an app password for its account falls through to runAction() and is
    // posted like other chips.
    if (const std::optional<PhoneMail::Action> action = PhoneMail::action(chip.script)) {
        const bool icloud = chip.text.startsWith(QLatin1StringView("icloud:"));
        if (PhoneMail::shared().hasAppPassword(icloud)) {
            m_jobs.runOnPhone(chip, *action);
            finish();
            return;
        }
    }
    m_jobs.runAction(chip, extras, finish);
}

void MissionChipFlow::showClash()
{
    const std::optional<PhoneCalendar::Clash> clash = m_jobs.calendarClash();
    if (!clash || m_clashShown)
        return;
    m_clashShown = true;
    DialogFacade::Alert alert{clash->title,
                              clash->detail,
                              {{QStringLiteral("Add anyway"), DialogFacade::Role::normal},
                               {QStringLiteral("Cancel"), DialogFacade::Role::cancel}}};
    // The chip is captured by value because the stored clash is cleared before the chip runs
    // again.
    DialogFacade::shared().showAlert(alert, this, [this, chip = clash->chip](int index) {
        m_clashShown = false;
        m_jobs.setCalendarClash(std::nullopt);
        // Added anyway: the same check would find the same clash, so it is not made again.
        if (index == 0)
            runChip(chip, {}, false);
    });
}
