// The fallbacks to this device: the feed built from the vault when no Mac answers, and this
// device's calendar merged into every feed.
#include "mission/MissionStore.h"

#include "core/HomeBaseStore.h"
#include "mission/PhoneCalendar.h"
#include "mission/Vault.h"
#include "platform/OffThread.h"

// Reads the feed from the vault and publishes it as the main feed. done runs on each path, also
// when nothing was read, so callers cannot take it as a sign of success.
void MissionStore::loadFromVault(std::function<void()> done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    // A Mac's feed on show is never replaced by the vault's.
    if (m_mission && !m_offline) {
        finish();
        return;
    }
    const std::optional<QString> folder = Vault::shared().root();
    if (!folder) {
        // With a vault feed already on show, a folder that no longer opens is passed over silently
        // and the old feed stays. The message depends on whether a vault was ever chosen.
        if (!m_mission) {
            if (Vault::shared().isChosen()) {
                setError(QStringLiteral(
                             "Can't reach the home base, and the vault on this computer would not open: ") +
                         Vault::shared().lastProblem().value_or(QStringLiteral("unknown")) +
                         QStringLiteral(". Open Settings \u2192 Vault and pick it again."));
            } else {
                setError(QStringLiteral(
                    "Can't reach the home base. To read the vault on this computer instead, pick "
                    "it once in Settings \u2192 Vault."));
            }
        }
        finish();
        return;
    }
    const std::shared_ptr<Vault> vault = Vault::sharedPointer();
    OffThread::run(
        this, [vault, folder = *folder] { return vault->mission(folder); },
        [this, finish](Mission read) {
            // A Mac's feed published meanwhile wins.
            if (m_mission && !m_offline) {
                finish();
                return;
            }
            // The calendar is merged before publishing, so the vault's own calendar does not
            // appear first. The merge leaves next and due alone, which is why the notice can count
            // them from read.
            m_mainFeed = mergeLocalCalendar(read);
            publishMerged();
            setOffline(true);
            setError(std::nullopt);
            setNotice(
                QStringLiteral("From the vault on this computer: %1 next, %2 due. Home base not reached yet.")
                    .arg(read.today.next.size())
                    .arg(read.today.due.size()));
            finish();
        });
}

// Clears the old error even when a Mac's feed is on show and nothing needs loading.
void MissionStore::vaultPicked(std::function<void()> done)
{
    setError(std::nullopt);
    if (m_mission && !m_offline) {
        if (done)
            done();
        return;
    }
    loadFromVault(std::move(done));
}

void MissionStore::vaultEdited(std::function<void()> done)
{
    // Set first so that loadFromVault reads even over a Mac's feed; with the flag down it would
    // return at once.
    setOffline(true);
    loadFromVault(std::move(done));
}

// Gives nullopt when the calendar comes from the vault, as this device's calendar is then not
// used; otherwise passes on what PhoneCalendar reports.
std::optional<QString> MissionStore::localCalendarMissing()
{
    if (HomeBaseStore::calendarFromVault())
        return std::nullopt;
    return PhoneCalendar::shared().notSetUp();
}

// Replaces the calendar parts whole and does not join the two lists: with 3 entries today in the
// feed and 2 on this device, 2 remain. Without a local calendar the feed comes back unchanged, its
// own entries included.
Mission MissionStore::mergeLocalCalendar(const Mission& mission)
{
    if (HomeBaseStore::calendarFromVault())
        return mission;
    const std::optional<PhoneCalendar::LocalCalendar> local = PhoneCalendar::shared().upcoming();
    if (!local)
        return mission;
    Mission merged = mission;
    merged.today.calendar = local->today;
    merged.calendar.upcoming = local->upcoming;
    merged.calendar.calendars = local->calendars;
    merged.calendar.synced = local->synced;
    return merged;
}
