#include "core/ReconnectingStream.h"

#include "core/SocketFactory.h"
#include "platform/NetLog.h"
#include "platform/Scheduler.h"

#include <algorithm>

namespace {
// A closed socket is kept this long so that its close frame reaches the peer.
constexpr std::chrono::seconds kCloseGrace{2};
} // namespace

ReconnectingStream::ReconnectingStream(QObject* parent) : QObject(parent) {}

ReconnectingStream::~ReconnectingStream()
{
    stopPing();
    cancelReconnect();
    if (m_socket)
        m_socket->cancel(WebSocketCloseCode::goingAway);
}

void ReconnectingStream::setPing(const QString& frame, std::chrono::milliseconds every)
{
    m_pingFrame = frame;
    m_pingEvery = every;
}

void ReconnectingStream::open(const HttpRequest& request)
{
    // A socket still open here would listen beside the new one.
    drop(true);
    m_socket = makeSocket(request, this);
    connect(m_socket, &TVSocket::messageReceived, this, &ReconnectingStream::messageReceived);
    connect(m_socket, &TVSocket::closed, this, &ReconnectingStream::socketFailed);
    m_socket->setMaximumMessageSize(TVSocket::kMaximumMessageSize);
    m_socket->resume();

    // The socket holds them until its handshake is done.
    const QStringList waiting = std::exchange(m_outbox, {});
    for (const QString& text : waiting)
        sendOn(text);

    stopPing();
    if (m_pingFrame && m_pingEvery.count() > 0)
        m_pinger = Scheduler::shared().after(m_pingEvery, this, [this] { ping(); });
}

void ReconnectingStream::close()
{
    stopPing();
    drop(true);
}

void ReconnectingStream::send(const QString& text)
{
    if (m_socket)
        sendOn(text);
    else
        m_outbox.append(text);
}

void ReconnectingStream::sendWhileOpen(const QString& text)
{
    if (m_socket)
        sendOn(text);
}

void ReconnectingStream::sendOn(const QString& text)
{
    m_socket->send(WebSocketMessage::fromText(text), this,
                   [this, text](const std::optional<NetError>& error) {
                       if (!error)
                           return;
                       // The frame did not leave. A socket that still works is one that replaced the frame's
                       // own: the frame goes with it. Otherwise it waits for the next socket, and a socket
                       // held here that is closed is the one that failed.
                       if (m_socket && m_socket->state() != TVSocket::State::closed) {
                           sendOn(text);
                           return;
                       }
                       m_outbox.append(text);
                       if (m_socket)
                           socketFailed(*error);
                   });
}

void ReconnectingStream::socketFailed(const NetError& error)
{
    qCInfo(lcNet).noquote() << "stream lost its socket:" << NetError::toString(error.code);
    stopPing();
    drop(false);
    Q_EMIT failed(error);
}

void ReconnectingStream::drop(bool cancel)
{
    TVSocket* socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    // Nothing it still says reaches the owner.
    socket->disconnect(this);
    if (!cancel) {
        socket->deleteLater();
        return;
    }
    socket->cancel(WebSocketCloseCode::goingAway);
    // Not deleted at once: a closed socket still has to say goodbye to its peer.
    Scheduler::shared().after(kCloseGrace, socket, [socket] { socket->deleteLater(); });
}

void ReconnectingStream::ping()
{
    m_pinger = 0;
    if (!m_socket || !m_pingFrame)
        return;
    // A dead socket tells by closing, so the outcome of the send does not matter.
    m_socket->send(WebSocketMessage::fromText(*m_pingFrame), this, nullptr);
    m_pinger = Scheduler::shared().after(m_pingEvery, this, [this] { ping(); });
}

void ReconnectingStream::stopPing()
{
    Scheduler::shared().cancel(m_pinger);
    m_pinger = 0;
}

void ReconnectingStream::scheduleReconnect()
{
    cancelReconnect();
    const std::chrono::milliseconds wait = m_wait;
    m_wait = std::min(m_wait * 2, kLongestWait);
    qCInfo(lcNet) << "stream reconnects in" << wait.count() << "ms";
    m_reconnect = Scheduler::shared().after(wait, this, [this] {
        m_reconnect = 0;
        Q_EMIT reconnectDue();
    });
}

bool ReconnectingStream::reconnectPending() const
{
    return Scheduler::shared().isActive(m_reconnect);
}

void ReconnectingStream::cancelReconnect()
{
    Scheduler::shared().cancel(m_reconnect);
    m_reconnect = 0;
}
