#include "app/HomeBaseStatus.h"

#include "app/BuiltInService.h"
#include "core/Json.h"
#include "core/QueryValue.h"
#include "platform/AnswerLater.h"
#include "platform/HostInfo.h"
#include "platform/KeyValueStore.h"
#include "platform/ServiceManager.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

QPointer<HomeBaseStatus> g_current;

constexpr auto kPollInterval = 5s;
constexpr auto kRequestTimeout = 4s;
constexpr auto kPollAfterVault = 3s;
// The built-in server listens within a second or so of its launch: until it first answers, it is
// asked this often, for at most kStartingFor after the launch.
constexpr auto kStartingPoll = 250ms;
constexpr auto kStartingFor = 20s;

// What a body that is not the expected JSON reads as, in the words the desktop uses for it.
const QString kUnreadable =
    QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");

// Encoded as a URL query item is, so that "relay.example:8443" stays readable, with "+", "&", "="
// and "#" encoded as well so that they stay part of the value.
QString queryItem(const QString& name, const QString& value)
{
    return QueryValue::encode(name) + u'=' + QueryValue::encode(value);
}

} // namespace

std::optional<HomeBaseStatus::Relay> HomeBaseStatus::Relay::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Relay relay{r.string(QLatin1StringView("url")), r.string(QLatin1StringView("id")),
                r.boolean(QLatin1StringView("connected"))};
    if (!r.ok())
        return std::nullopt;
    return relay;
}

std::optional<HomeBaseStatus::Chat> HomeBaseStatus::Chat::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Chat chat{r.string(QLatin1StringView("title")), r.optString(QLatin1StringView("activity"))};
    if (!r.ok())
        return std::nullopt;
    return chat;
}

std::optional<HomeBaseStatus::About> HomeBaseStatus::About::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    About about;
    about.name = r.string(QLatin1StringView("name"));
    if (const auto relay = r.optObject(QLatin1StringView("relay"))) {
        about.relay = Relay::fromJson(*relay);
        if (!about.relay)
            return std::nullopt;
    }
    if (!r.ok())
        return std::nullopt;
    return about;
}

std::optional<HomeBaseStatus::Chats> HomeBaseStatus::Chats::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Chats chats{r.list<Chat>(QLatin1StringView("sessions"), &Chat::fromJson)};
    if (!r.ok())
        return std::nullopt;
    return chats;
}

HomeBaseStatus::HomeBaseStatus(QObject* parent)
    : QObject(parent), m_service(new BuiltInService(this)), m_root(LocalHomeBase::externalRoot()),
      m_externalLog(LocalHomeBase::externalLog())
{
    m_mode = detectMode();
    connect(m_service, &BuiltInService::runningChanged, this, &HomeBaseStatus::changed);
    connect(m_service, &BuiltInService::runningChanged, this, [this](bool running) {
        if (!running)
            return;
        m_serverLaunchedMs = Scheduler::shared().nowMs();
        // A poll waiting its 5 s comes sooner; one under way plans the next by itself.
        if (m_poller && !m_reachable) {
            Scheduler::shared().cancel(m_poller);
            m_poller = 0;
            schedulePoll(kStartingPoll);
        }
    });
    connect(m_service, &BuiltInService::lastExitChanged, this, &HomeBaseStatus::changed);
    if (m_mode == Mode::builtIn && KeyValueStore::standard().string(BuiltInService::vaultPathKey()))
        m_service->start();
    g_current = this;
    schedulePoll(0ms);
}

HomeBaseStatus::~HomeBaseStatus()
{
    Scheduler::shared().cancel(m_poller);
}

HomeBaseStatus* HomeBaseStatus::current()
{
    return g_current.data();
}

QList<HomeBaseStatus::Chat> HomeBaseStatus::activeChats() const
{
    QList<Chat> out;
    for (const Chat& chat : m_chats) {
        if (chat.activity && (*chat.activity == u"working" || *chat.activity == u"permission"))
            out.append(chat);
    }
    return out;
}

bool HomeBaseStatus::notSetUp() const
{
    return m_mode == Mode::builtIn &&
           !KeyValueStore::standard().string(BuiltInService::vaultPathKey()).has_value();
}

void HomeBaseStatus::schedulePoll(std::chrono::milliseconds delay)
{
    // One poll at a time: the next one is planned only when this one has finished.
    m_poller = Scheduler::shared().after(delay, this, [this] {
        m_poller = 0;
        QPointer<HomeBaseStatus> self(this);
        refresh([self] {
            if (self)
                self->schedulePoll(self->serverStarting() ? std::chrono::milliseconds(kStartingPoll)
                                                          : std::chrono::milliseconds(kPollInterval));
        });
    });
}

void HomeBaseStatus::refresh(std::function<void()> done)
{
    if (notSetUp()) {
        setReachable(false);
        setLastProblem(QStringLiteral("Not set up yet."));
        if (done)
            done();
        return;
    }
    get(QStringLiteral("/about"), this, [this, done](const GetResult& about) {
        std::optional<About> info;
        if (about.ok()) {
            if (const auto object = Json::parseObject(about.value()))
                info = About::fromJson(*object);
        }
        if (!info) {
            failed(about.ok() ? NetError::make(NetError::Code::cannotDecodeContentData, kUnreadable)
                              : about.error());
            if (done)
                done();
            return;
        }
        setName(info->name);
        setRelay(info->relay);
        get(QStringLiteral("/sessions"), this, [this, done](const GetResult& sessions) {
            std::optional<Chats> list;
            if (sessions.ok()) {
                if (const auto object = Json::parseObject(sessions.value()))
                    list = Chats::fromJson(*object);
            }
            setChats(list ? list->sessions : QList<Chat>{});
            setReachable(true);
            setLastProblem(std::nullopt);
            if (done)
                done();
        });
    });
}

void HomeBaseStatus::failed(const NetError& error)
{
    setReachable(false);
    if (m_mode == Mode::builtIn && !m_service->running())
        setLastProblem(m_service->lastExit().value_or(QStringLiteral("Starting…")));
    else if (error.code == NetError::Code::cannotConnectToHost)
        setLastProblem(QStringLiteral("Not running."));
    else
        setLastProblem(error.description);
}

HttpCall HomeBaseStatus::get(const QString& path, QObject* context, GetCallback callback)
{
    const QString port = localPort();
    bool portOk = false;
    const int portNumber = port.toInt(&portOk);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    // A port read from a file the user edits may be anything; only a plain number in range counts.
    if (!portOk || portNumber < 1 || portNumber > 65535 || port != QString::number(portNumber)) {
        const NetError error = NetError::make(
            NetError::Code::badURL, QStringLiteral("The home base's port “%1” is not valid.").arg(port));
        // Answered later, like any request, and only while the asker lives.
        answerLater(context ? context : this, [callback, error] { callback(error); });
        return {};
    }
    url.setPort(portNumber);
    url.setPath(path);

    HttpRequest request;
    request.url = url;
    request.timeout = kRequestTimeout;
    request.bearerToken = localToken();
    return HttpClient::shared().send(request, context, [callback](const HttpResult& result) {
        if (!result.ok()) {
            callback(result.error());
            return;
        }
        const HttpResponse& response = result.value();
        if (response.status == 200) {
            callback(response.body);
            return;
        }
        callback(NetError::make(NetError::Code::badServerResponse,
                                response.status == 401
                                    ? QStringLiteral("The token was refused.")
                                    : QStringLiteral("It answered %1.").arg(response.status)));
    });
}

std::optional<QUrl> HomeBaseStatus::pairingLink() const
{
    // The built-in server's file is read as the server reads it (quotes kept).
    const QMap<QString, QString> env =
        m_mode == Mode::builtIn ? BuiltInService::readEnv() : LocalHomeBase::localEnvFile();
    const QString relayUrl = env.value(QStringLiteral("RELAY_URL"));
    const QString relayId = env.value(QStringLiteral("RELAY_ID"));
    if (relayUrl.isEmpty() || relayId.isEmpty())
        return std::nullopt;

    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    QString host = relayUrl;
    host.remove(scheme);
    const qsizetype slash = host.indexOf(u'/');
    if (slash >= 0)
        host.truncate(slash);

    QString name = HostInfo::computerName();
    if (name.isEmpty())
        name = m_name;
    QStringList items{queryItem(QStringLiteral("name"), name), queryItem(QStringLiteral("relay"), host),
                      queryItem(QStringLiteral("id"), relayId)};
    const QString token = localToken();
    if (!token.isEmpty())
        items.append(queryItem(QStringLiteral("token"), token));

    QUrl link;
    link.setScheme(QStringLiteral("tarnvales"));
    link.setHost(QStringLiteral("pair"));
    link.setQuery(items.join(u'&'), QUrl::StrictMode);
    if (!link.isValid())
        return std::nullopt;
    return link;
}

QString HomeBaseStatus::logPath() const
{
    return m_mode == Mode::builtIn ? BuiltInService::logFilePath() : m_externalLog;
}

void HomeBaseStatus::openLog()
{
    Q_EMIT openFileRequested(logPath());
}

void HomeBaseStatus::restartHomeBase()
{
    setReachable(false);
    setLastProblem(QStringLiteral("Restarting…"));
    if (m_mode == Mode::builtIn) {
        m_service->stop();
        m_service->setBackoff(1.0);
        m_service->restart();
        return;
    }
    QPointer<HomeBaseStatus> self(this);
    // Only whether the command could be launched matters; its exit is not examined.
    ServiceManager::shared().restart(this, [self](const CommandResult& result) {
        if (self && !result.started)
            self->setLastProblem(QStringLiteral("Could not restart: ") + result.error);
    });
}

void HomeBaseStatus::useVault(const QString& folder)
{
    KeyValueStore::standard().setValue(BuiltInService::vaultPathKey(), folder);
    m_service->start();
    setLastProblem(QStringLiteral("Starting…"));
    Q_EMIT changed();
    Scheduler::shared().after(kPollAfterVault, this, [this] { refresh(); });
}

bool HomeBaseStatus::serverStarting() const
{
    return m_mode == Mode::builtIn && !m_reachable && m_service->running() && m_serverLaunchedMs &&
           Scheduler::shared().nowMs() - *m_serverLaunchedMs <
               std::chrono::milliseconds(kStartingFor).count();
}

void HomeBaseStatus::setReachable(bool reachable)
{
    if (m_reachable == reachable)
        return;
    m_reachable = reachable;
    Q_EMIT changed();
    if (reachable)
        Q_EMIT reached();
}

void HomeBaseStatus::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void HomeBaseStatus::setRelay(const std::optional<Relay>& relay)
{
    if (m_relay == relay)
        return;
    m_relay = relay;
    Q_EMIT changed();
}

void HomeBaseStatus::setChats(const QList<Chat>& chats)
{
    if (m_chats == chats)
        return;
    m_chats = chats;
    Q_EMIT changed();
}

void HomeBaseStatus::setLastProblem(const std::optional<QString>& problem)
{
    if (m_lastProblem == problem)
        return;
    m_lastProblem = problem;
    Q_EMIT changed();
}
