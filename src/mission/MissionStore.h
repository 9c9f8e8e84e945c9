#pragma once

#include "core/HomeBase.h"
#include "core/MissionSection.h"
#include "mission/Mission.h"
#include "mission/MissionJob.h"
#include "mission/MissionRequests.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class FeedLink;
class MissionFeedSocket;

// The feed behind every Mission Control screen. It loads the feed of the chosen home base (`base`)
// over HTTP and keeps it live over that base's /mission socket, with one read-only feed link for
// each other Mac that supplies the mail (`mailBase`) or the messages (`textBase`), and publishes
// their merge as `mission`. When no home base answers it falls back to the vault on this device,
// and it merges this device's calendar into every feed it shows. It also carries the screen-wide
// `error` and `notice` and the request runner (requests()) that the request families use:
// MissionJobs (rows' actions and the toast), MissionMail, MissionAgents and MissionNotes.
//
// Who writes what: the feed and the request families write every published field; the screens
// write only `error` (dismissing the banner) and `notice` (after showing it). Only a change is
// announced. Of two answers the later one wins, except that a vault feed never replaces a home
// base's feed.
//
// Everything lives on the main thread; only the vault reads leave it, and their results are applied
// back only while the state still calls for them. Timers go through the shared Scheduler.
// Asynchronous operations take an optional completion that runs on the main thread when they end
// (while the store lives).
class MissionStore : public QObject
{
    Q_OBJECT
public:
    explicit MissionStore(QObject* parent = nullptr);
    ~MissionStore() override;

    // Published state.
    const std::optional<Mission>& mission() const { return m_mission; }
    bool live() const;
    const std::optional<QString>& error() const { return m_error; }
    void setError(const std::optional<QString>& error);
    const std::optional<QString>& notice() const { return m_notice; }
    void setNotice(const std::optional<QString>& notice);
    // Why the last read of the feed failed while a feed was on show: the screen says so on its
    // status line, not in an alert, as nobody asked for that read. Cleared by the next read that
    // brings a feed.
    const std::optional<QString>& refreshProblem() const { return m_refreshProblem; }
    void setRefreshProblem(const std::optional<QString>& problem);
    // The feed shown was read from the vault because no home base answered. Read when a request
    // is made, so not announced.
    bool offline() const { return m_offline; }
    const QSet<MissionSection>& checking() const { return m_checking; }

    // The bases of the last start.
    const std::optional<HomeBase>& base() const { return m_base; }
    const std::optional<HomeBase>& mailBase() const { return m_mailBase; }
    const std::optional<HomeBase>& textBase() const { return m_textBase; }
    // The base that runs a chip: the Mac of the mail or texts list that holds it, else the main one.
    std::optional<HomeBase> home(const Mission::Chip& chip) const;
    // The runner every request of the Mission Control screens goes through.
    const MissionRequests& requests() const { return m_requests; }

    // Lifecycle. start stores the three bases (a source switched off is none), re-arms the feed
    // links it still wants, reopens the main socket, loads and polls every 30 s while the socket is
    // not live; calling it again restarts everything. stop keeps the last feed and every published
    // field; links stay for the next start.
    void start(const std::optional<HomeBase>& base, const std::optional<HomeBase>& mailBase,
               const std::optional<HomeBase>& textBase);
    void stop();
    bool stopped() const { return m_stopped; }
    // One GET /mission of `base`; on success the feed is saved for the widgets, merged and shown;
    // otherwise the vault on this device is read. Announced by loading() before it asks.
    void load(std::function<void()> done = {});

    // Vault fallbacks (MissionStoreVault.cpp).
    void loadFromVault(std::function<void()> done = {});
    // A vault was newly chosen on this device: error cleared; read it unless a Mac feed shows.
    void vaultPicked(std::function<void()> done = {});
    // This device edited the vault because no home base answered: the feed goes offline and is read
    // from the vault again.
    void vaultEdited(std::function<void()> done = {});
    // The feed with its calendar parts replaced by this device's calendar, unless the calendar
    // source is the vault or the device gives none.
    static Mission mergeLocalCalendar(const Mission& mission);
    // While the calendar source is this computer and it keeps no calendar: the sentence that says
    // so and where to choose one, for the sections that would otherwise call the days empty.
    static std::optional<QString> localCalendarMissing();

    // Asking the Macs to re-read their sources (MissionStoreRefresh.cpp).
    void refreshAll(std::function<void()> done = {});
    // Re-reads one source (email or messages) on its Mac; other sections do nothing.
    void refresh(MissionSection section, std::function<void()> done = {});

Q_SIGNALS:
    void missionChanged();
    void liveChanged();
    void errorChanged();
    void noticeChanged();
    void refreshProblemChanged();
    void checkingChanged();
    // A load is about to ask the main base.
    void loading();
    // A job update came over a socket: from the main base (base none) or from a feed link's Mac.
    void jobReceived(const MissionJob& job, const std::optional<HomeBase>& base);

private:
    void publishMerged();
    std::optional<Mission> sourceMission(const std::optional<HomeBase>& b) const;
    void setMission(const Mission& mission);
    void setOffline(bool offline);
    void setChecking(MissionSection section, bool on);
    void startPolling();
    void pollPass(quint64 generation);
    void vaultDidChange();
    void mainFeed(const Mission& mission);
    void feedMission(const QString& baseId, const Mission& mission);
    void refreshFeedLinks(QList<HomeBase> bases, std::function<void()> done);
    void refreshDone(MissionSection section, std::function<void()> done);

    // Published.
    std::optional<Mission> m_mission;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    std::optional<QString> m_refreshProblem;
    bool m_offline = false;
    QSet<MissionSection> m_checking;

    // Private.
    MissionRequests m_requests{*this};
    MissionFeedSocket* m_socket = nullptr;
    quint64 m_poller = 0;
    quint64 m_pollGeneration = 0;
    bool m_stopped = true;
    bool m_vaultWatch = false;
    std::optional<HomeBase> m_base;
    std::optional<HomeBase> m_mailBase;
    std::optional<HomeBase> m_textBase;
    // The main base's feed (from the base, or from the vault when it is not reached), before the
    // mail and texts of the other Macs are merged in.
    std::optional<Mission> m_mainFeed;
    QMap<QString, Mission> m_feedMissions;
    QMap<QString, FeedLink*> m_feedLinks;
};
