#include "mission/MissionStore.h"

#include "main/BaseRequest.h"
#include "main/MainReplies.h"
#include "mission/FeedLink.h"
#include "mission/MissionAfterQueue.h"
#include "mission/MissionFeedSocket.h"
#include "mission/MissionPhoneJobs.h"
#include "mission/MissionSnapshot.h"
#include "mission/Vault.h"
#include "platform/Scheduler.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kPollEvery = 30s;
const QString kPhoneId = QStringLiteral("phone");

} // namespace

MissionStore::MissionStore(QObject* parent)
    : QObject(parent), m_socket(new MissionFeedSocket(this)),
      m_afterQueue(new MissionAfterQueue([this] { return m_mailBase ? m_mailBase : m_base; }, this)),
      m_phoneJobs(new MissionPhoneJobs(*this))
{
    connect(m_socket, &MissionFeedSocket::liveChanged, this, [this] { Q_EMIT liveChanged(); });
    connect(m_socket, &MissionFeedSocket::missionReceived, this, [this](const Mission& m) { mainFeed(m); });
    connect(m_socket, &MissionFeedSocket::jobReceived, this, [this](const MissionJob& job) { apply(job); });
}

MissionStore::~MissionStore()
{
    Scheduler::shared().cancel(m_poller);
    delete m_phoneJobs;
}

bool MissionStore::live() const
{
    return m_socket->live();
}

void MissionStore::setError(const std::optional<QString>& error)
{
    m_error = error;
    Q_EMIT errorChanged();
}

void MissionStore::setNotice(const std::optional<QString>& notice)
{
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void MissionStore::setToast(const std::optional<MissionJob>& job)
{
    m_toast = job;
    Q_EMIT toastChanged();
}

void MissionStore::setCalendarClash(const std::optional<PhoneCalendar::Clash>& clash)
{
    m_calendarClash = clash;
    Q_EMIT calendarClashChanged();
}

void MissionStore::setMission(const Mission& mission)
{
    m_mission = mission;
    Q_EMIT missionChanged();
}

void MissionStore::setOffline(bool offline)
{
    m_offline = offline;
    Q_EMIT offlineChanged();
}

void MissionStore::setPending(const QString& key, bool inFlight)
{
    if (inFlight)
        m_pending.insert(key);
    else
        m_pending.remove(key);
    Q_EMIT pendingChanged();
}

void MissionStore::setHidden(const QString& key, bool hidden)
{
    if (hidden)
        m_hiddenKeys.insert(key);
    else
        m_hiddenKeys.remove(key);
    Q_EMIT hiddenKeysChanged();
}

void MissionStore::setChecking(MissionSection section, bool on)
{
    if (on)
        m_checking.insert(section);
    else
        m_checking.remove(section);
    Q_EMIT checkingChanged();
}

void MissionStore::setSentState(const std::function<void()>& change)
{
    change();
    Q_EMIT sentChanged();
}

void MissionStore::start(const std::optional<HomeBase>& base, const std::optional<HomeBase>& mailBase,
                         const std::optional<HomeBase>& textBase)
{
    m_base = base;
    m_mailBase = mailBase;
    m_textBase = textBase;

    // The Macs that need a link of their own: the mail and texts sources other than the main base
    // and this device; a Mac that is both counts once.
    QList<HomeBase> wanted;
    for (const std::optional<HomeBase>& b : {mailBase, textBase}) {
        if (!b || b->id == kPhoneId || (base && b->id == base->id))
            continue;
        if (std::none_of(wanted.cbegin(), wanted.cend(), [&](const HomeBase& w) { return w.id == b->id; }))
            wanted.append(*b);
    }
    for (auto it = m_feedLinks.begin(); it != m_feedLinks.end();) {
        const QString id = it.key();
        if (std::any_of(wanted.cbegin(), wanted.cend(), [&](const HomeBase& w) { return w.id == id; })) {
            ++it;
            continue;
        }
        FeedLink* link = it.value();
        link->stop();
        link->deleteLater();
        it = m_feedLinks.erase(it);
        m_feedMissions.remove(id);
    }
    for (const HomeBase& b : wanted) {
        if (m_feedLinks.contains(b.id))
            continue;
        auto* link = new FeedLink(b, this);
        connect(link, &FeedLink::missionReceived, this,
                [this, id = b.id](const Mission& m) { feedMission(id, m); });
        connect(link, &FeedLink::jobReceived, this, [this, b](const MissionJob& job) { feedJob(b, job); });
        m_feedLinks.insert(b.id, link);
    }
    for (FeedLink* link : std::as_const(m_feedLinks))
        link->rearm();

    m_stopped = false;
    m_socket->setStopped(false);
    m_socket->resetBackoff();

    if (!m_vaultWatch) {
        m_vaultWatch = true;
        connect(&VaultEvents::shared(), &VaultEvents::phoneToolsVaultChanged, this,
                &MissionStore::vaultDidChange);
    }
    // The vault's feed can show before the Mac answers.
    if (!m_mission && Vault::shared().isChosen())
        loadFromVault();
    load();
    if (!PhoneCalendar::shared().hasFullAccess()) {
        PhoneCalendar::shared().requestAccess(this, [this](bool granted) {
            if (granted)
                load();
        });
    }
    // A reconnect that an earlier failure scheduled would open a second socket beside this one.
    m_socket->cancelReconnect();
    m_socket->setBase(m_base);
    m_socket->disconnect();
    m_socket->connect();
    startPolling();
}

void MissionStore::stop()
{
    m_stopped = true;
    for (FeedLink* link : std::as_const(m_feedLinks))
        link->stop();
    Scheduler::shared().cancel(m_poller);
    m_poller = 0;
    ++m_pollGeneration;
    m_socket->stop();
    Q_EMIT liveChanged();
}

void MissionStore::startPolling()
{
    Scheduler::shared().cancel(m_poller);
    const quint64 generation = ++m_pollGeneration;
    m_poller = Scheduler::shared().after(kPollEvery, this, [this, generation] { pollPass(generation); });
}

void MissionStore::pollPass(quint64 generation)
{
    m_poller = 0;
    if (generation != m_pollGeneration || m_stopped)
        return;
    auto next = [this, generation] {
        if (generation != m_pollGeneration || m_stopped)
            return;
        m_poller = Scheduler::shared().after(kPollEvery, this, [this, generation] { pollPass(generation); });
    };
    if (live()) {
        next();
        return;
    }
    load(next);
}

void MissionStore::vaultDidChange()
{
    // A live feed of the Mac brings the change itself.
    if (!m_offline && live())
        return;
    load();
}

void MissionStore::load(std::function<void()> done)
{
    flushAfterQueue();
    for (FeedLink* link : std::as_const(m_feedLinks)) {
        if (!link->live())
            link->load();
    }
    BaseRequest request;
    request.path = QStringLiteral("/mission");
    request.timeout = 15s;
    perform(m_base, request, [this, done = std::move(done)](const std::optional<QByteArray>& body) mutable {
        if (body) {
            if (const std::optional<Mission> m = Mission::decode(*body)) {
                writeMissionSnapshot(*body);
                m_vaultMission = mergeLocalCalendar(*m);
                publishMerged();
                setError(std::nullopt);
                setOffline(false);
                if (done)
                    done();
                return;
            }
        }
        loadFromVault(std::move(done));
    });
}

void MissionStore::mainFeed(const Mission& mission)
{
    // Unlike an HTTP load, a socket feed does not rewrite the widgets' snapshot.
    m_vaultMission = mergeLocalCalendar(mission);
    publishMerged();
    setOffline(false);
    setError(std::nullopt);
}

void MissionStore::feedMission(const QString& baseId, const Mission& mission)
{
    m_feedMissions.insert(baseId, mission);
    publishMerged();
}

void MissionStore::feedJob(const HomeBase& base, const MissionJob& job)
{
    // Later requests about the job (undo) go to the Mac that runs it.
    m_jobHome.insert(job.id, base);
    apply(job);
}

std::optional<Mission> MissionStore::sourceMission(const std::optional<HomeBase>& b) const
{
    if (!b)
        return std::nullopt;
    if (m_base && b->id == m_base->id)
        return m_vaultMission;
    const auto it = m_feedMissions.constFind(b->id);
    if (it == m_feedMissions.constEnd())
        return std::nullopt;
    return *it;
}

void MissionStore::publishMerged()
{
    if (!m_vaultMission)
        return;
    Mission merged = *m_vaultMission;
    const std::optional<Mission> mail = sourceMission(m_mailBase);
    const std::optional<Mission> texts = sourceMission(m_textBase);
    merged.counts.emailUnread = mail ? mail->counts.emailUnread : 0;
    merged.counts.emailRows = mail ? mail->counts.emailRows : 0;
    merged.email = mail ? mail->email : QList<Mission::Row>();
    merged.freshness.email = mail ? mail->freshness.email : std::nullopt;
    merged.counts.textUnread = texts ? texts->counts.textUnread : 0;
    merged.counts.textRows = texts ? texts->counts.textRows : 0;
    merged.messages = texts ? texts->messages : QList<Mission::Row>();
    merged.textDrift = texts ? texts->textDrift : std::nullopt;
    merged.freshness.messages = texts ? texts->freshness.messages : std::nullopt;
    setMission(merged);
}

void MissionStore::perform(const std::optional<HomeBase>& target, const BaseRequest& request,
                           std::function<void(const std::optional<QByteArray>&)> done)
{
    if (!target || !target->url(request.path)) {
        performNothing(std::move(done));
        return;
    }
    sendToBase(*target, request, this, [this, done = std::move(done)](const BaseAnswer& answer) {
        m_lastTransportFailure.reset();
        m_lastAnswer = LastAnswer::answered;
        if (answer.kind == BaseAnswer::Kind::failed) {
            // A cancelled request publishes nothing.
            if (answer.error.code == NetError::Code::cancelled) {
                m_lastAnswer = LastAnswer::cancelled;
            } else {
                m_lastAnswer = LastAnswer::transportFailed;
                m_lastTransportFailure = answer.error.code;
                setError(QStringLiteral("Can't reach the home base: ") + answer.error.description);
            }
            done(std::nullopt);
            return;
        }
        if (answer.kind == BaseAnswer::Kind::noAddress) {
            performNothing(done);
            return;
        }
        const int status = answer.response.status;
        if (status >= 200 && status <= 299) {
            done(answer.response.body);
            return;
        }
        if (const std::optional<ErrorBody> refusal = ErrorBody::decode(answer.response.body))
            setError(refusal->error);
        else
            setError(QStringLiteral("The home base said no (%1).").arg(status));
        done(std::nullopt);
    });
}

bool MissionStore::mayHaveArrived() const
{
    return m_lastTransportFailure == NetError::Code::timedOut ||
           m_lastTransportFailure == NetError::Code::networkConnectionLost;
}

void MissionStore::performNothing(std::function<void(const std::optional<QByteArray>&)> done)
{
    m_lastTransportFailure.reset();
    m_lastAnswer = LastAnswer::noAddress;
    setError(QStringLiteral("Set the home base's address in Settings \u2192 Other machines first."));
    done(std::nullopt);
}

void MissionStore::queueAfter(const QString& verb, const QStringList& refs, std::function<void()> done)
{
    m_afterQueue->queue(verb, refs, std::move(done));
}

void MissionStore::flushAfterQueue(std::function<void()> done)
{
    m_afterQueue->flush(std::move(done));
}
