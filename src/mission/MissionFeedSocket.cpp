#include "mission/MissionFeedSocket.h"

#include "core/JsonPull.h"
#include "core/SocketFactory.h"
#include "platform/Scheduler.h"
#include "platform/TVSocket.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kPingEvery = 25s;
constexpr auto kOpenTimeout = 60s;

// One frame of the /mission socket. A member that is present must decode in full, else the whole
// frame is dropped. Read in one pass: a frame carries the whole feed.
struct Envelope
{
    QString type;
    std::optional<Mission> data;
    std::optional<MissionJob> job;

    static std::optional<Envelope> decode(const QByteArray& bytes)
    {
        JsonPull p(bytes);
        Envelope e;
        bool typed = false;
        if (!p.enterObject())
            return std::nullopt;
        QByteArrayView key;
        while (p.member(key)) {
            if (p.takeNull()) {
                if (key == "type")
                    typed = false;
                continue;
            }
            if (key == "type") {
                typed = p.string(e.type);
            } else if (key == "data") {
                e.data = Mission::read(p);
            } else if (key == "job") {
                if (!(e.job = MissionJob::decode(p.raw().toByteArray())))
                    p.fail();
            } else {
                p.skip();
            }
        }
        if (!typed || !p.finish())
            return std::nullopt;
        return e;
    }
};

} // namespace

MissionFeedSocket::MissionFeedSocket(QObject* parent) : QObject(parent) {}

MissionFeedSocket::~MissionFeedSocket()
{
    Scheduler::shared().cancel(m_pinger);
    Scheduler::shared().cancel(m_reconnect);
    dropSocket(true);
}

void MissionFeedSocket::setLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    Q_EMIT liveChanged(live);
}

bool MissionFeedSocket::reconnectPending() const
{
    return Scheduler::shared().isActive(m_reconnect);
}

void MissionFeedSocket::connect()
{
    if (m_stopped || !m_base)
        return;
    const std::optional<QUrl> url = m_base->url(QStringLiteral("/mission"), true);
    if (!url)
        return;
    HttpRequest request;
    request.url = *url;
    request.timeout = kOpenTimeout;
    request.bearerToken = m_base->token;

    // A socket still open here would listen beside the new one: close it first.
    dropSocket(true);
    m_socket = makeSocket(request, this);
    QObject::connect(m_socket, &TVSocket::messageReceived, this, &MissionFeedSocket::handle);
    QObject::connect(m_socket, &TVSocket::closed, this, &MissionFeedSocket::scheduleReconnect);
    m_socket->setMaximumMessageSize(TVSocket::kMaximumMessageSize);
    m_socket->resume();

    cancelPinger();
    m_pinger = Scheduler::shared().after(kPingEvery, this, [this] { ping(); });
}

void MissionFeedSocket::disconnect()
{
    dropSocket(true);
}

void MissionFeedSocket::stop()
{
    m_stopped = true;
    cancelPinger();
    cancelReconnect();
    dropSocket(true);
    setLive(false);
}

void MissionFeedSocket::cancelReconnect()
{
    Scheduler::shared().cancel(m_reconnect);
    m_reconnect = 0;
}

void MissionFeedSocket::handle(const WebSocketMessage& message)
{
    if (message.kind != WebSocketMessage::Kind::text)
        return;
    const std::optional<Envelope> e = Envelope::decode(message.text.toUtf8());
    if (!e)
        return;
    if (e->type == QLatin1StringView("mission") && e->data) {
        setLive(true);
        m_backoff = kFirstBackoff;
        Q_EMIT missionReceived(*e->data);
    } else if (e->type == QLatin1StringView("job") && e->job) {
        Q_EMIT jobReceived(*e->job);
    }
}

void MissionFeedSocket::scheduleReconnect()
{
    setLive(false);
    // The failed socket is dropped without a close.
    dropSocket(false);
    cancelPinger();
    if (m_stopped)
        return;
    const double delay = m_backoff;
    m_backoff = std::min(m_backoff * 2, kMaxBackoff);
    cancelReconnect();
    m_reconnect = Scheduler::shared().after(std::chrono::milliseconds(qint64(delay * 1000)), this, [this] {
        m_reconnect = 0;
        if (!m_stopped)
            connect();
    });
}

void MissionFeedSocket::ping()
{
    m_pinger = 0;
    if (!m_socket)
        return;
    // A dead socket is noticed by its receive, so the outcome of the send does not matter.
    m_socket->send(WebSocketMessage::fromText(QStringLiteral("{\"type\":\"ping\"}")), this, nullptr);
    m_pinger = Scheduler::shared().after(kPingEvery, this, [this] { ping(); });
}

void MissionFeedSocket::dropSocket(bool close)
{
    if (!m_socket)
        return;
    TVSocket* socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    if (close)
        socket->cancel(WebSocketCloseCode::goingAway);
    socket->deleteLater();
}

void MissionFeedSocket::cancelPinger()
{
    Scheduler::shared().cancel(m_pinger);
    m_pinger = 0;
}
