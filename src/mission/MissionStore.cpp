#include "mission/MissionStore.h"

#include "core/LocalBase.h"
#include "main/BaseRequest.h"
#include "mission/FeedLink.h"
#include "mission/MissionFeedSocket.h"
#include "mission/MissionSnapshot.h"
#include "mission/PhoneCalendar.h"
#include "mission/Vault.h"
#include "platform/AnswerLater.h"
#include "platform/Scheduler.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kPollEvery = 30s;

} // namespace

MissionStore::MissionStore(QObject* parent) : QObject(parent), m_socket(new MissionFeedSocket(this))
{
    connect(m_socket, &MissionFeedSocket::liveChanged, this, [this] { Q_EMIT liveChanged(); });
    connect(m_socket, &MissionFeedSocket::missionReceived, this, [this](const Mission& m) { mainFeed(m); });
    connect(m_socket, &MissionFeedSocket::jobReceived, this,
            [this](const MissionJob& job) { Q_EMIT jobReceived(job, std::nullopt); });
}

MissionStore::~MissionStore()
{
    Scheduler::shared().cancel(m_poller);
}

bool MissionStore::live() const
{
    return m_socket->live();
}

void MissionStore::setError(const std::optional<QString>& error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void MissionStore::setNotice(const std::optional<QString>& notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void MissionStore::setRefreshProblem(const std::optional<QString>& problem)
{
    if (problem == m_refreshProblem)
        return;
    m_refreshProblem = problem;
    Q_EMIT refreshProblemChanged();
}

void MissionStore::setMission(const Mission& mission)
{
    if (mission == m_mission)
        return;
    m_mission = mission;
    Q_EMIT missionChanged();
}

void MissionStore::setOffline(bool offline)
{
    m_offline = offline;
}

void MissionStore::setChecking(MissionSection section, bool on)
{
    if (on == m_checking.contains(section))
        return;
    if (on)
        m_checking.insert(section);
    else
        m_checking.remove(section);
    Q_EMIT checkingChanged();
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
        if (!b || b->id == LocalBase::phoneId() || (base && b->id == base->id))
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
        // Later requests about the job (undo) go to the Mac that runs it.
        connect(link, &FeedLink::jobReceived, this,
                [this, b](const MissionJob& job) { Q_EMIT jobReceived(job, b); });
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
    // Asked once the caller is done: the screen that starts the store may still be coming up, and
    // a question asked now would open before its window, under it.
    answerLater(this, [this] {
        if (PhoneCalendar::shared().hasFullAccess())
            return;
        PhoneCalendar::shared().requestAccess(this, [this](bool granted) {
            if (granted)
                load();
        });
    });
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
    // The socket announces live going off, when it was on.
    m_socket->stop();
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
    Q_EMIT loading();
    for (FeedLink* link : std::as_const(m_feedLinks)) {
        if (!link->live())
            link->load();
    }
    // With no base, or only the stand-in for this computer, the vault here is the source: there is
    // no address to miss, and no failure to report that the vault's feed would take back a moment
    // later (the screen would show it as an alert nobody caused).
    if (!m_base || m_base->id == LocalBase::phoneId()) {
        loadFromVault(std::move(done));
        return;
    }
    BaseRequest request;
    request.path = QStringLiteral("/mission");
    request.timeout = 15s;
    m_requests.send(
        this, m_base, request,
        [this, done = std::move(done)](const MissionRequests::Answer& answer) mutable {
            if (answer.body) {
                if (const std::optional<Mission> m = Mission::decode(*answer.body)) {
                    writeMissionSnapshot(*answer.body);
                    m_mainFeed = mergeLocalCalendar(*m);
                    publishMerged();
                    setError(std::nullopt);
                    setRefreshProblem(std::nullopt);
                    setOffline(false);
                    if (done)
                        done();
                    return;
                }
            }
            loadFromVault(std::move(done));
        },
        MissionRequests::Failures::inPlace);
}

void MissionStore::mainFeed(const Mission& mission)
{
    // Unlike an HTTP load, a socket feed does not rewrite the widgets' snapshot.
    m_mainFeed = mergeLocalCalendar(mission);
    publishMerged();
    setOffline(false);
    setError(std::nullopt);
    setRefreshProblem(std::nullopt);
}

void MissionStore::feedMission(const QString& baseId, const Mission& mission)
{
    m_feedMissions.insert(baseId, mission);
    publishMerged();
}

std::optional<Mission> MissionStore::sourceMission(const std::optional<HomeBase>& b) const
{
    if (!b)
        return std::nullopt;
    if (m_base && b->id == m_base->id)
        return m_mainFeed;
    const auto it = m_feedMissions.constFind(b->id);
    if (it == m_feedMissions.constEnd())
        return std::nullopt;
    return *it;
}

void MissionStore::publishMerged()
{
    if (!m_mainFeed)
        return;
    Mission merged = *m_mainFeed;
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

namespace {

bool holdsChip(const QList<Mission::Row>& rows, const Mission::Chip& chip)
{
    for (const Mission::Row& row : rows) {
        if (row.buttons.contains(chip))
            return true;
    }
    return false;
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
