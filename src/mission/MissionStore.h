#pragma once

#include "core/HomeBase.h"
#include "core/MissionSection.h"
#include "mission/Mission.h"
#include "mission/MissionDraft.h"
#include "mission/MissionJob.h"
#include "mission/MissionThread.h"
#include "mission/PhoneCalendar.h"
#include "mission/PhoneMail.h"
#include "mission/TriagePlan.h"
#include "platform/NetError.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

class QJsonObject;
class FeedLink;
class MissionAfterQueue;
class MissionFeedSocket;
class MissionPhoneJobs;
struct BaseRequest;

// The one model behind every Mission Control screen. It loads the feed of the chosen home base
// (`base`) over HTTP and keeps it live over that base's /mission socket, with one read-only feed
// link for each other Mac that supplies the mail (`mailBase`) or the messages (`textBase`), and
// publishes their merge as `mission`. It runs a row's action as a job on the right home base (or on
// this device over IMAP) and follows it with the toast; it carries out the screens' other requests
// (agent starts, plans, named actions, threads, sent mail, photos, scans, drafts, sending, calendar
// undo, to-dos, notes, search, refresh). When no home base answers it falls back to the vault on
// this device, and it merges this device's calendar into every feed it shows.
//
// Who writes what: the store writes every published field; the screens write only `error`
// (dismissing the banner), `notice` (after showing it), `toast` (dismissing it) and `calendarClash`
// (their chip flow). Every assignment is announced, also one that changes nothing. Of two answers
// the later one wins, except that a vault feed never replaces a home base's feed.
//
// Everything lives on the main thread; only the vault reads and edits leave it, and their results
// are applied back only while the state still calls for them. Timers go through the shared
// Scheduler. Asynchronous operations take an optional completion that runs on the main thread
// when they end (while the store lives).
class MissionStore : public QObject
{
    Q_OBJECT
public:
    // An error a direct request hands its caller: the text to show unchanged.
    struct DraftError
    {
        QString text;
    };
    // A value, or the DraftError that kept it from arriving.
    template <typename T> struct Outcome
    {
        std::optional<T> value;
        DraftError error;
        bool ok() const { return value.has_value(); }
    };

    // The reply of an agent start.
    struct AgentStart
    {
        // The id of the chat the home base started, and the prompt it gave it.
        QString sessionId;
        QString prompt;

        static std::optional<AgentStart> fromJson(const QJsonObject& object);
    };
    // An agent start from a mail or text row: the start, and the base that took it when that is not
    // the main base.
    struct MessageAgentStart
    {
        AgentStart start;
        std::optional<HomeBase> base;
    };

    // One attachment of a reply.
    struct ReplyFile
    {
        QUuid id = QUuid::createUuid();
        QString name;
        // MIME type.
        QString type;
        QByteArray data;
    };

    // The three optional texts a confirmed chip carries to the home base; empty ones are not sent.
    struct ActionExtras
    {
        std::optional<QString> approved;
        std::optional<QString> home;
        std::optional<QString> plan;
    };

    using Thread = MissionThread;

    explicit MissionStore(QObject* parent = nullptr);
    ~MissionStore() override;

    // Published state.
    const std::optional<Mission>& mission() const { return m_mission; }
    bool live() const;
    const std::optional<QString>& error() const { return m_error; }
    void setError(const std::optional<QString>& error);
    const std::optional<QString>& notice() const { return m_notice; }
    void setNotice(const std::optional<QString>& notice);
    const QSet<QString>& pending() const { return m_pending; }
    const QSet<QString>& hiddenKeys() const { return m_hiddenKeys; }
    const std::optional<MissionJob>& toast() const { return m_toast; }
    void setToast(const std::optional<MissionJob>& job);
    const std::optional<PhoneCalendar::Clash>& calendarClash() const { return m_calendarClash; }
    void setCalendarClash(const std::optional<PhoneCalendar::Clash>& clash);
    bool offline() const { return m_offline; }
    const QSet<MissionSection>& checking() const { return m_checking; }
    const std::optional<QList<Mission::Row>>& sent() const { return m_sent; }
    const std::optional<QString>& sentNote() const { return m_sentNote; }
    bool loadingSent() const { return m_loadingSent; }
    bool sentFailed() const { return m_sentFailed; }

    // The bases of the last start.
    const std::optional<HomeBase>& base() const { return m_base; }
    const std::optional<HomeBase>& mailBase() const { return m_mailBase; }
    const std::optional<HomeBase>& textBase() const { return m_textBase; }

    // Lifecycle. start stores the three bases (a source switched off is none), re-arms the feed
    // links it still wants, reopens the main socket, loads and polls every 30 s while the socket is
    // not live; calling it again restarts everything. stop keeps the last feed and every published
    // field; links stay for the next start.
    void start(const std::optional<HomeBase>& base, const std::optional<HomeBase>& mailBase,
               const std::optional<HomeBase>& textBase);
    void stop();
    bool stopped() const { return m_stopped; }
    // One GET /mission of `base`; on success the feed is saved for the widgets, merged and shown;
    // otherwise the vault on this device is read.
    void load(std::function<void()> done = {});

    // Vault fallbacks (MissionStoreVault.cpp).
    void loadFromVault(std::function<void()> done = {});
    // A vault was newly chosen on this device: error cleared; read it unless a Mac feed shows.
    void vaultPicked(std::function<void()> done = {});
    // The feed with its calendar parts replaced by this device's calendar, unless the calendar
    // source is the vault or the device gives none.
    static Mission mergeLocalCalendar(const Mission& mission);
    // While the calendar source is this computer and it keeps no calendar: the sentence that says
    // so and where to choose one, for the sections that would otherwise call the days empty.
    static std::optional<QString> localCalendarMissing();

    // Search and refresh (MissionStoreSearch.cpp).
    void search(const QString& query, std::function<void(const std::optional<Mission::SearchResult>&)> done);
    void refreshAll(std::function<void()> done = {});
    // Re-reads one source (email or messages) on its Mac; other sections do nothing.
    void refresh(MissionSection section, std::function<void()> done = {});

    // Jobs (MissionStoreJobs.cpp).
    std::optional<HomeBase> home(const Mission::Chip& chip) const;
    void runAction(const Mission::Chip& chip, const ActionExtras& extras = {},
                   std::function<void()> done = {});
    void runOnPhone(const Mission::Chip& chip, PhoneMail::Action action);
    void apply(const MissionJob& job);
    void undo(const MissionJob& job, std::function<void()> done = {});

    // Agent starts, plans and named actions (MissionStoreAgents.cpp). A failed start hands over
    // nothing; its error is published.
    // About a note (a card's or a next action's path), a capture-folder item, a free query: on
    // `base`. About a mail or text row: on the Mac of its list.
    void startAgentForPath(const QString& path, std::function<void(const std::optional<AgentStart>&)> done);
    void startAgentForIngest(const Mission::IngestRow& row,
                             std::function<void(const std::optional<AgentStart>&)> done);
    void startAgentForQuery(const QString& query, std::function<void(const std::optional<AgentStart>&)> done);
    void startAgentForMessage(const Mission::Row& row,
                              std::function<void(const std::optional<MessageAgentStart>&)> done);
    void plan(const Mission::Chip& chip, std::function<void(const std::optional<TriagePlan>&)> done);
    void run(const QString& action, std::function<void()> done = {});

    // Mail and message reading (MissionStoreMail.cpp).
    void readThread(const QString& ref, const QString& kind,
                    std::function<void(const Outcome<MissionThread>&)> done);
    void loadSent(bool fresh, std::function<void()> done = {});
    void photo(qint64 id, int px, std::function<void(const std::optional<QImage>&)> done);
    // The scan's PDF bytes (a document with at least one page).
    void scan(const QString& path, std::function<void(const Outcome<QByteArray>&)> done);

    // Drafting, sending, calendar undo (MissionStoreMail.cpp).
    void draft(const Mission::Chip& chip, const QString& guide, const QString& from,
               std::function<void(const Outcome<MissionDraft>&)> done);
    // done gets nothing on success, else the error.
    void sendMail(const MissionDraft& draft, const QString& account, const QString& to,
                  const QString& subject, const QString& body, const QString& hideKey,
                  const QList<ReplyFile>& files, std::function<void(const std::optional<DraftError>&)> done);
    // What sendMail posts: the reply's fields and each file's bytes in Base64.
    static QJsonObject sendBody(const MissionDraft& draft, const QString& account, const QString& to,
                                const QString& subject, const QString& body, const QList<ReplyFile>& files);
    void undoCalendarAdd(const QString& uid, std::function<void()> done = {});

    // To-dos and quick notes (MissionStoreTodos.cpp).
    void setTodo(const QString& path, qint64 line, const QString& raw, bool done, bool archive,
                 std::function<void()> finished = {});
    void saveNote(const QString& text, std::function<void(bool saved)> done = {});

    // The deferred mail verbs of phone jobs.
    void queueAfter(const QString& verb, const QStringList& refs, std::function<void()> done = {});
    void flushAfterQueue(std::function<void()> done = {});

Q_SIGNALS:
    void missionChanged();
    void liveChanged();
    void errorChanged();
    void noticeChanged();
    void pendingChanged();
    void hiddenKeysChanged();
    void toastChanged();
    void calendarClashChanged();
    void offlineChanged();
    void checkingChanged();
    // sent, sentNote, loadingSent or sentFailed.
    void sentChanged();

private:
    friend class MissionPhoneJobs;

    // How an action request ended: a job came back, the Mac may have it (it could not be reached
    // after a feed was seen), or it failed and the runner's error says why.
    enum class ActionOutcome
    {
        job,
        maybeDelivered,
        failed,
    };
    void runActionFor(const Mission::Chip& chip, const ActionExtras& extras,
                      std::function<void(ActionOutcome)> done);

    // The request runner: any 2xx hands its body on; every failure becomes one sentence in error
    // (none when the request was cancelled). No base, or no address: no request at all.
    void perform(const std::optional<HomeBase>& target, const BaseRequest& request,
                 std::function<void(const std::optional<QByteArray>&)> done);
    // The same for a request that has no target for another reason.
    void performNothing(std::function<void(const std::optional<QByteArray>&)> done);
    // How the request perform() just reported on ended; read in that request's completion.
    enum class LastAnswer
    {
        answered,
        noAddress,
        transportFailed,
        cancelled,
    };
    // It failed in a way that could have followed its delivery: a time-out, or the connection lost
    // after sending.
    bool mayHaveArrived() const;
    // No HTTP answer came back at all (no address, or the transport failed).
    bool noAnswer() const
    {
        return m_lastAnswer == LastAnswer::noAddress || m_lastAnswer == LastAnswer::transportFailed;
    }

    void publishMerged();
    std::optional<Mission> sourceMission(const std::optional<HomeBase>& b) const;
    void setMission(const Mission& mission);
    void setOffline(bool offline);
    void setPending(const QString& key, bool inFlight);
    void setHidden(const QString& key, bool hidden);
    void setChecking(MissionSection section, bool on);
    void setSentState(const std::function<void()>& change);
    void startPolling();
    void pollPass(quint64 generation);
    void vaultDidChange();
    void mainFeed(const Mission& mission);
    void feedMission(const QString& baseId, const Mission& mission);
    void feedJob(const HomeBase& base, const MissionJob& job);
    void unhideLater(const QString& key);
    void refreshFeedLinks(QList<HomeBase> bases, std::function<void()> done);
    void refreshDone(MissionSection section, std::function<void()> done);
    void startAgentWith(const QJsonObject& body, std::chrono::milliseconds timeout,
                        std::function<void(const std::optional<AgentStart>&)> done);
    void searchOffline(const QString& query,
                       std::function<void(const std::optional<Mission::SearchResult>&)> done);
    void todoOnVault(const QString& path, qint64 line, const QString& raw, bool done, bool archive,
                     std::function<void()> finished);
    void noteOnVault(const QString& text, std::function<void(bool)> done);

    // Published.
    std::optional<Mission> m_mission;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    QSet<QString> m_pending;
    QSet<QString> m_hiddenKeys;
    std::optional<MissionJob> m_toast;
    std::optional<PhoneCalendar::Clash> m_calendarClash;
    bool m_offline = false;
    QSet<MissionSection> m_checking;
    std::optional<QList<Mission::Row>> m_sent;
    std::optional<QString> m_sentNote;
    bool m_loadingSent = false;
    bool m_sentFailed = false;

    // Private.
    MissionFeedSocket* m_socket = nullptr;
    MissionAfterQueue* m_afterQueue = nullptr;
    MissionPhoneJobs* m_phoneJobs = nullptr;
    quint64 m_poller = 0;
    quint64 m_pollGeneration = 0;
    bool m_stopped = true;
    bool m_vaultWatch = false;
    std::optional<HomeBase> m_base;
    std::optional<HomeBase> m_mailBase;
    std::optional<HomeBase> m_textBase;
    std::optional<Mission> m_vaultMission;
    QMap<QString, Mission> m_feedMissions;
    QMap<QString, FeedLink*> m_feedLinks;
    QHash<QString, HomeBase> m_jobHome;
    LastAnswer m_lastAnswer = LastAnswer::answered;
    std::optional<NetError::Code> m_lastTransportFailure;
};
