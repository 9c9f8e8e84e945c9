/*
 * Drives the Mission Control screen: it builds the store and the helpers that work on it, and
 * turns their signals into badges, a toast, a notice banner, an error alert and the kind of
 * content to draw. The selected section lives in the shell, so a change goes out through
 * setSelection() and comes back through selectionChanged. The feed is started and stopped
 * according to two flags, screen shown and window active, which appeared(), disappeared() and
 * setSceneActive() keep. Toast and notice have separate timers, and a toast takes the banner's
 * place.
 */
#include "mission/MissionControlModel.h"

#include "main/MissionControlHandOff.h"
#include "main/MissionControlState.h"
#include "main/ShellBindings.h"
#include "mission/ConnectorHealthStore.h"
#include "mission/MissionAgentStarts.h"
#include "mission/MissionAgents.h"
#include "mission/MissionChipFlow.h"
#include "mission/MissionJobs.h"
#include "mission/MissionMail.h"
#include "mission/MissionNotes.h"
#include "mission/MissionScreenState.h"
#include "mission/MissionStore.h"
#include "mission/PlanConfirmation.h"
#include "mission/ScanFiling.h"
#include "mission/VaultPicker.h"
#include "platform/ActivityCenter.h"
#include "platform/BuildSettings.h"
#include "platform/Scheduler.h"
#include "ui/DialogFacade.h"

#include <QUrl>

#include <chrono>
#include <utility>

namespace {

QString activityType()
{
    return QString::fromLatin1(BuildSettings::kScreenActivityType);
}

// Rows none of whose chips hide them.
int shownRows(const QList<Mission::Row>& rows, const QSet<QString>& hidden)
{
    if (hidden.isEmpty())
        return int(rows.size());
    int count = 0;
    for (const Mission::Row& row : rows) {
        // One hidden chip is enough to hide its row. Of three rows, one with chips "a" and "b",
        // the hidden set {"b"} leaves 2. A row without chips is always counted.
        const bool hides =
            std::any_of(row.buttons.cbegin(), row.buttons.cend(),
                        [&hidden](const Mission::Chip& chip) { return hidden.contains(chip.text); });
        count += hides ? 0 : 1;
    }
    return count;
}

} // namespace

MissionControlModel::MissionControlModel(const HomeBase& base, const std::optional<HomeBase>& mailBase,
                                         const std::optional<HomeBase>& textBase, ShellBindings& shell,
                                         QObject* parent)
    : QObject(parent), m_base(base), m_mailBase(mailBase), m_textBase(textBase), m_shell(shell),
      m_store(new MissionStore(this)), m_jobs(new MissionJobs(*m_store, this)),
      m_mail(new MissionMail(*m_store, *m_jobs, this)), m_agentRequests(new MissionAgents(*m_store, this)),
      m_notes(new MissionNotes(*m_store, *m_jobs, this)), m_state(new MissionScreenState(this))
{
    // The order matters from here on: the chip flow must exist before the plan confirmation and
    // the scan filing, which take a reference to it, and the agent requests before the objects
    // that send through them.
    m_chips = new MissionChipFlow(*m_jobs, *m_state, this);
    m_plans = new PlanConfirmation(*m_store, *m_agentRequests, *m_state, *m_chips, this);
    m_agents = new MissionAgentStarts(*m_agentRequests, *m_state, this);
    connect(m_agents, &MissionAgentStarts::agentChatRequested, this,
            &MissionControlModel::agentChatRequested);
    m_scans = new ScanFiling(*m_store, *m_agentRequests, *m_state, *m_chips, this);
    m_vaultPicker = new VaultPicker(*m_store, *m_state, this);

    connect(&m_shell, &ShellBindings::selectionChanged, this, &MissionControlModel::sectionDidChange);
    // The alert is looked at again here because an error that came before the first feed was shown
    // in the content; once a feed exists it belongs in an alert.
    connect(m_store, &MissionStore::missionChanged, this, [this] {
        publishBadges();
        showErrorAlert();
        Q_EMIT contentChanged();
    });
    connect(m_jobs, &MissionJobs::hiddenKeysChanged, this, &MissionControlModel::publishBadges);
    connect(m_store, &MissionStore::errorChanged, this, [this] {
        showErrorAlert();
        Q_EMIT contentChanged();
    });
    connect(m_jobs, &MissionJobs::toastChanged, this, &MissionControlModel::toastDidChange);
    connect(m_store, &MissionStore::noticeChanged, this, &MissionControlModel::noticeDidChange);
    connect(m_state, &MissionScreenState::emailSentChanged, this, [this] {
        // Every switch to Sent asks again; the store skips it while one runs.
        if (m_state->emailSent())
            m_mail->loadSent(false);
    });
    MissionControlHandOff& handOff = MissionControlHandOff::shared();
    connect(&handOff, &MissionControlHandOff::missionOpenSection, this,
            &MissionControlModel::openPendingSection);
    connect(&handOff, &MissionControlHandOff::missionQuickNote, this,
            &MissionControlModel::openPendingQuickNote);
    // Gives the shell its counts at once instead of waiting for the first feed.
    publishBadges();
}

MissionControlModel::~MissionControlModel()
{
    Scheduler::shared().cancel(m_toastTimer);
    Scheduler::shared().cancel(m_noticeTimer);
    // The activity is current only while the screen is shown, so a hidden screen has nothing to
    // resign.
    if (m_visible)
        ActivityCenter::shared().resignCurrent(activityType());
}

void MissionControlModel::openAgent(const QString& chatId, const QString& prompt)
{
    Q_EMIT agentChatRequested(chatId, prompt, std::nullopt);
}

void MissionControlModel::setAgentsBadge(int count)
{
    if (count == m_agentsBadge)
        return;
    m_agentsBadge = count;
    publishBadges();
}

// A chat pushed over the screen withdraws the screen's activity, and popping it brings the
// activity back if the screen is still shown.
void MissionControlModel::setChatPushed(bool pushed)
{
    if (pushed == m_chatPushed)
        return;
    m_chatPushed = pushed;
    updateActivity();
}

MissionSection MissionControlModel::section() const
{
    return m_shell.selection();
}

void MissionControlModel::setSection(MissionSection section)
{
    // Nothing is updated here: the shell's selectionChanged leads to sectionDidChange(), so a
    // choice made elsewhere in the shell takes the same path.
    m_shell.setSelection(section);
}

QString MissionControlModel::screenTitle() const
{
    const MissionSection s = section();
    return s == MissionSection::agents ? QStringLiteral("Agents") : title(s);
}

void MissionControlModel::newChat()
{
    Q_EMIT newChatRequested();
}

MissionControlModel::Content MissionControlModel::content() const
{
    // Connectors and agents are settled first because they do not depend on the feed. For the
    // other sections a feed already read wins over an error, so a failed refresh does not blank
    // the rows.
    switch (section()) {
    case MissionSection::connectors:
        return Content::connectors;
    case MissionSection::agents:
        return Content::agents;
    default:
        break;
    }
    if (m_store->mission())
        return Content::section;
    return m_store->error() ? Content::problem : Content::reading;
}

QMap<MissionSection, int> MissionControlModel::badges() const
{
    return badgesFor(m_store->mission(), m_jobs->hiddenKeys(), m_agentsBadge);
}

// Works from its arguments alone. The four sections get an entry even at zero, so an earlier count
// is overwritten when its rows go or when there is no feed.
QMap<MissionSection, int> MissionControlModel::badgesFor(const std::optional<Mission>& m,
                                                         const QSet<QString>& hidden, int agentsBadge)
{
    QMap<MissionSection, int> out;
    out.insert(MissionSection::email, m ? shownRows(m->email, hidden) : 0);
    out.insert(MissionSection::messages, m ? shownRows(m->messages, hidden) : 0);
    int ingest = 0;
    if (m) {
        // Starts from the feed's total rather than the number of rows listed, then takes off the
        // listed rows that are hidden: a total of 12 with 2 hidden rows gives 10.
        ingest = int(m->today.ingest.total);
        for (const Mission::IngestRow& row : m->today.ingest.rows)
            ingest -= hidden.contains(row.path) ? 1 : 0;
    }
    out.insert(MissionSection::ingest, ingest);
    out.insert(MissionSection::agents, agentsBadge);
    return out;
}

QList<Mission::Next> MissionControlModel::nextRows(const QString& folder) const
{
    return nextRowsIn(m_store->mission(), folder);
}

QList<Mission::Next> MissionControlModel::nextRowsIn(const std::optional<Mission>& mission,
                                                     const QString& folder)
{
    QList<Mission::Next> out;
    if (mission) {
        for (const Mission::Next& next : mission->today.next) {
            // A plain, case-sensitive prefix test that keeps the feed's order: "work/" picks
            // "work/a.md" but not "homework/a.md". Without a feed the list is empty.
            if (next.path.startsWith(folder))
                out.append(next);
        }
    }
    return out;
}

std::optional<QUrl> MissionControlModel::siteUrl()
{
    const QUrl url(QString::fromLatin1(BuildSettings::kProductSiteUrl));
    // The host is tested as well because QUrl accepts a bare word as a valid relative address,
    // which could not be opened as a site.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void MissionControlModel::publishBadges()
{
    const QMap<MissionSection, int> now = badges();
    // Several signals lead here, often without changing a count, so the shell hears only of real
    // differences.
    if (m_lastBadges == now)
        return;
    m_lastBadges = now;
    m_shell.setBadges(now);
}

void MissionControlModel::sectionDidChange()
{
    const MissionSection s = section();
    MissionControlState::setShownSection(s);
    refreshConnectorHealth();
    // Mail and messages are asked for again on entry; other sections show what the feed already
    // holds.
    if (s == MissionSection::email || s == MissionSection::messages)
        m_store->refresh(s);
    // The activity carries the section's name, so it has to be published again after a switch.
    updateActivity();
    Q_EMIT sectionChanged();
    Q_EMIT contentChanged();
}

void MissionControlModel::refreshConnectorHealth()
{
    // The health store asks at most once a minute, however often the screen does.
    ConnectorHealthStore::shared().refresh(m_base, false);
}

void MissionControlModel::openPendingSection()
{
    // Reached from the hand-off's signal and from appeared(), so a request left before this model
    // was listening is still picked up.
    if (const std::optional<MissionSection> pending = MissionControlHandOff::shared().takePendingSection())
        m_shell.setSelection(*pending);
}

void MissionControlModel::openPendingQuickNote()
{
    if (MissionControlHandOff::shared().takePendingQuickNote())
        m_state->setQuickNote(true);
}

void MissionControlModel::appeared()
{
    if (m_visible)
        return;
    // Set before the calls below, because the activity, the banner and the error alert each test
    // it.
    m_visible = true;
    MissionControlState::setShownSection(section());
    openPendingSection();
    openPendingQuickNote();
    refreshConnectorHealth();
    // In an inactive window the feed stays stopped; setSceneActive(true) starts it later.
    if (m_sceneActive)
        startFeed();
    updateActivity();
    updateBanner();
    showErrorAlert();
}

void MissionControlModel::disappeared()
{
    if (!m_visible)
        return;
    // Cleared first so that updateBanner() and updateActivity() below see a hidden screen and take
    // down what they had put up.
    m_visible = false;
    stopFeed();
    // A toast whose wait is cut short goes with the screen.
    if (m_toastTimer) {
        Scheduler::shared().cancel(m_toastTimer);
        m_toastTimer = 0;
        // Only the toast this timer was started for is removed; a different one in the jobs is
        // left alone.
        if (m_timedToast && m_jobs->toast() == m_timedToast)
            m_jobs->setToast(std::nullopt);
        m_timedToast.reset();
    }
    updateBanner();
    updateActivity();
}

void MissionControlModel::setSceneActive(bool active)
{
    // Remembered even while the screen is hidden, since appeared() reads it to decide whether to
    // start the feed.
    m_sceneActive = active;
    // A screen that is not on screen keeps its store stopped whatever the window does.
    if (!m_visible)
        return;
    if (active)
        startFeed();
    else
        stopFeed();
}

void MissionControlModel::startFeed()
{
    m_store->start(m_base, m_mailBase, m_textBase);
}

void MissionControlModel::stopFeed()
{
    m_store->stop();
}

void MissionControlModel::updateActivity()
{
    // Both conditions must hold, and each caller changes one of them or the section. Calling this
    // again with nothing changed just repeats the same request.
    if (m_visible && !m_chatPushed) {
        const MissionSection s = section();
        ActivityCenter::shared().becomeCurrent(
            UserActivity{activityType(), title(s), QVariantMap{{QStringLiteral("section"), toString(s)}}});
    } else {
        ActivityCenter::shared().resignCurrent(activityType());
    }
}

std::optional<MissionJob> MissionControlModel::toast() const
{
    return m_jobs->toast();
}

std::optional<QString> MissionControlModel::bannerNotice() const
{
    // The toast has priority, the same rule updateBanner() uses, so text and timer agree on
    // whether the banner is up.
    if (m_jobs->toast())
        return std::nullopt;
    return m_store->notice();
}

void MissionControlModel::dismissToast()
{
    m_jobs->setToast(std::nullopt);
}

void MissionControlModel::undoJob(const MissionJob& job)
{
    // The toast stays; the job the store applies afterwards replaces it.
    m_jobs->undo(job);
}

// How long a toast stays, in milliseconds, by job state. The order of the tests matters little as
// the states exclude each other, but a billed running job matches none of them and gets the final
// 120000, as does a state not named here.
int MissionControlModel::dismissDelayMs(const MissionJob& job)
{
    if (job.state == QLatin1StringView("failed"))
        return 6000;
    if (job.state == QLatin1StringView("running") && !job.billed)
        return 1500;
    if (job.state == QLatin1StringView("done") || job.state == QLatin1StringView("undone"))
        return 3000;
    if (job.state == QLatin1StringView("waiting"))
        return 15000;
    return 120000;
}

void MissionControlModel::toastDidChange()
{
    const std::optional<MissionJob> job = m_jobs->toast();
    // A new job, or a new state of the one on show, waits afresh; an older wait, cut short, finds
    // another value and leaves it.
    if (job != m_timedToast) {
        // For example, an unbilled job shown as running gets 1500 ms; if it turns done after 1000
        // ms, that timer is cancelled and a new 3000 ms wait begins. When the toast is gone, the
        // old timer is cancelled and none is started.
        Scheduler::shared().cancel(m_toastTimer);
        m_toastTimer = 0;
        m_timedToast = job;
        if (job) {
            m_toastTimer = Scheduler::shared().after(std::chrono::milliseconds(dismissDelayMs(*job)), this,
                                                     [this, shown = *job] {
                                                         // Zeroed before the toast is cleared, because
                                                         // clearing it leads back into toastDidChange(),
                                                         // which should find no timer pending.
                                                         m_toastTimer = 0;
                                                         if (m_jobs->toast() == shown)
                                                             m_jobs->setToast(std::nullopt);
                                                     });
        }
    }
    updateBanner();
    Q_EMIT bottomChanged();
}

void MissionControlModel::noticeDidChange()
{
    updateBanner();
    Q_EMIT bottomChanged();
}

void MissionControlModel::updateBanner()
{
    // A notice that arrives under a toast or on a hidden screen is kept in the store, and its wait
    // begins once the banner can be seen.
    const bool up = m_visible && m_store->notice() && !m_jobs->toast();
    if (up == m_bannerUp)
        return;
    // Written before the notice is touched: setNotice() can lead back here through noticeChanged,
    // and that nested call must find the state already settled.
    m_bannerUp = up;
    if (up) {
        // A notice that replaces the text while the banner is up does not start the wait again.
        m_noticeTimer = Scheduler::shared().after(std::chrono::milliseconds(kNoticeMs), this, [this] {
            // With the timer marked as ended, the update that follows the cleared notice skips the
            // cancel branch below.
            m_noticeTimer = 0;
            m_store->setNotice(std::nullopt);
        });
        return;
    }
    // The banner went away first: its cut wait clears the notice at once.
    if (m_noticeTimer) {
        // Reached when a toast covers the banner, the screen goes away or the notice is cleared
        // elsewhere; in the last case there is nothing left to clear.
        Scheduler::shared().cancel(m_noticeTimer);
        m_noticeTimer = 0;
        if (m_store->notice())
            m_store->setNotice(std::nullopt);
    }
}

void MissionControlModel::showErrorAlert()
{
    // Without a feed the error stands in the content instead.
    const std::optional<QString> error = m_store->error();
    // The alert shows while its cause does: an error cleared meanwhile (a read that worked) takes
    // it away.
    if (!error || !m_store->mission()) {
        withdrawErrorAlert();
        return;
    }
    // One alert at a time. An error that comes while the screen is hidden waits for appeared(),
    // which calls this again.
    if (!m_visible || m_errorAlert)
        return;
    // This object stands for the alert on show: it is the receiver of the answer, and deleting it
    // withdraws the alert.
    m_errorAlert = new QObject(this);
    DialogFacade::Alert alert{
        QStringLiteral("Couldn't do that"), *error, {{QStringLiteral("OK"), DialogFacade::Role::cancel}}};
    DialogFacade::shared().showAlert(alert, m_errorAlert, [this, asked = m_errorAlert](int) {
        // Forgotten before setError(), whose errorChanged comes back to showErrorAlert() and on to
        // withdrawErrorAlert(); a pointer still set there would be deleted while its own callback
        // runs. For the same reason it is freed with deleteLater().
        if (m_errorAlert == asked) {
            m_errorAlert = nullptr;
            asked->deleteLater();
        }
        m_store->setError(std::nullopt);
    });
}

void MissionControlModel::withdrawErrorAlert()
{
    if (!m_errorAlert)
        return;
    // The member is emptied before the delete, so code run by the deletion does not see a dying
    // object.
    delete std::exchange(m_errorAlert, nullptr);
}

void MissionControlModel::refreshFeed(std::function<void()> done)
{
    // On the Sent list the refresh asks for sent mail instead of the feed. One of the two branches
    // takes over done, so the caller's wait is tied to the read that was really started.
    if (section() == MissionSection::email && m_state->emailSent())
        m_mail->loadSent(true, std::move(done));
    else
        m_store->refreshAll(std::move(done));
}
