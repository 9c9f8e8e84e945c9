#include "platform/PlainSocket.h"

#include "platform/AnswerLater.h"
#include "platform/NetLog.h"
#include "platform/NetworkWire.h"
#include "platform/Scheduler.h"
#include "platform/TrustStore.h"

PlainSocket::PlainSocket(const HttpRequest& request, QObject* parent) : TVSocket(parent), m_request(request)
{
    setMaximumMessageSize(kMaximumMessageSize);
}

PlainSocket::~PlainSocket()
{
    Scheduler::shared().cancel(m_handshakeTimer);
}

void PlainSocket::setMaximumMessageSize(qint64 bytes)
{
    m_maximumMessageSize = static_cast<quint64>(std::max<qint64>(1, bytes));
    if (m_socket)
        m_socket->setMaximumMessageSize(m_maximumMessageSize);
}

void PlainSocket::resume()
{
    if (m_state != State::suspended)
        return;
    const QUrl& url = m_request.url;
    if (!url.isValid() || (url.scheme() != u"ws" && url.scheme() != u"wss") || url.host().isEmpty()) {
        qCDebug(lcNet).noquote() << "socket not opened, not a WebSocket address:" << loggedUrl(url);
        ended(NetError::make(NetError::Code::badURL));
        return;
    }
    m_state = State::connecting;
    qCDebug(lcNet).noquote() << "socket connecting:" << loggedUrl(url);
    if (m_request.timeout.count() > 0) {
        m_handshakeTimer = Scheduler::shared().after(m_request.timeout, this, [this] {
            m_handshakeTimer = 0;
            if (m_state != State::connecting)
                return;
            m_failure = NetError::make(NetError::Code::timedOut);
            if (m_socket)
                m_socket->abort();
            // abort() reports the disconnection itself only when it had a connection to drop.
            if (m_state == State::connecting)
                ended(*m_failure);
        });
    }
    // Until the app's first frame, the network module is not loaded: the handshake waits.
    NetworkWire::whenReady(this, [this] {
        if (m_state == State::connecting)
            open();
    });
}

void PlainSocket::open()
{
    NetworkWire* wire = NetworkWire::loaded();
    if (!wire) {
        ended(NetworkWire::missing());
        return;
    }
    // What the WebSocket reports reaches this socket's owner a turn later, from the event loop: an
    // owner that drops this socket from a slot must not pull the WebSocket from under its own
    // signal. Posted events keep their order, and die with this socket.
    m_socket = wire->makeWebSocket(
        this, {.connected = [this] { connected(); },
               .disconnected = [this] { disconnected(); },
               .failed = [this](const WireFailure& failure) { failed(failure); },
               .text = [this](const QString& text) { arrived(WebSocketMessage::fromText(text)); },
               .binary = [this](const QByteArray& data) { arrived(WebSocketMessage::fromData(data)); },
               // The handshake is on the wire once the first bytes are written; a failure after
               // that is the server's answer, not an unreachable host.
               .bytesWritten = [this] { m_handshakeSent = true; }});
    m_socket->setMaximumMessageSize(m_maximumMessageSize);
    const QUrl url = m_request.url;
    const WireHeaders headers = m_request.effectiveHeaders().fields();
    if (url.scheme() == u"wss" && !TrustStore::isSettled()) {
        // The authorities the user named are still being read: the handshake waits for them.
        TrustStore::whenSettled(this, [this, url, headers] {
            if (m_state != State::connecting)
                return;
            m_socket->open(url, headers, true);
        });
        return;
    }
    m_socket->open(url, headers, false);
}

void PlainSocket::send(const WebSocketMessage& message, QObject* context, SendCallback callback)
{
    PendingSend pending{message, context, std::move(callback)};
    switch (m_state) {
    case State::suspended:
    case State::connecting:
        m_outbox.push_back(std::move(pending));
        return;
    case State::open:
        write(std::move(pending));
        return;
    case State::closed:
        // Queued on the context itself: the answer still reaches an owner that dropped this socket.
        answerLater(context, [cb = std::move(pending.callback), e = m_failure] {
            if (cb)
                cb(e.value_or(NetError::make(NetError::Code::networkConnectionLost)));
        });
        return;
    }
}

void PlainSocket::write(PendingSend pending)
{
    const qint64 expected = pending.message.kind == WebSocketMessage::Kind::text
                                ? pending.message.text.toUtf8().size()
                                : pending.message.data.size();
    const qint64 sent = pending.message.kind == WebSocketMessage::Kind::text
                            ? m_socket->sendText(pending.message.text)
                            : m_socket->sendBinary(pending.message.data);
    std::optional<NetError> result;
    if (sent < expected)
        result = NetError::make(NetError::Code::networkConnectionLost);
    answerLater(pending.context, [cb = std::move(pending.callback), result] {
        if (cb)
            cb(result);
    });
}

void PlainSocket::cancel(int closeCode, const QByteArray& reason)
{
    if (m_state == State::closed)
        return;
    const State was = m_state;
    m_closeCode = closeCode;
    m_state = State::closed;
    m_failure = NetError::make(NetError::Code::cancelled);
    if (was == State::open)
        m_socket->close(closeCode, QString::fromUtf8(reason));
    else if (was == State::connecting && m_socket)
        m_socket->abort();
    ended(*m_failure);
}

void PlainSocket::connected()
{
    Scheduler::shared().cancel(m_handshakeTimer);
    m_handshakeTimer = 0;
    if (m_state != State::connecting)
        return;
    m_state = State::open;
    qCDebug(lcNet).noquote() << "socket open:" << loggedUrl(m_request.url);
    while (!m_outbox.empty() && m_state == State::open) {
        PendingSend pending = std::move(m_outbox.front());
        m_outbox.pop_front();
        write(std::move(pending));
    }
    if (m_state == State::open)
        Q_EMIT opened();
}

void PlainSocket::arrived(WebSocketMessage message)
{
    // Nothing of a connection that was cancelled reaches the owner any more.
    if (m_state == State::open)
        Q_EMIT messageReceived(message);
}

void PlainSocket::failed(const WireFailure& reported)
{
    if (m_state == State::closed || m_failure)
        return;
    m_failure = failure(reported);
    if (m_socket->isUnconnected())
        disconnected();
}

NetError PlainSocket::failure(const WireFailure& reported) const
{
    NetError e = reported.toError(false);
    // A refused upgrade shows up as a refused connection, though the server did answer.
    if (m_state == State::connecting && m_handshakeSent && e.code == NetError::Code::cannotConnectToHost)
        e = NetError::make(NetError::Code::badServerResponse);
    return e;
}

void PlainSocket::disconnected()
{
    if (m_state == State::closed)
        return;
    const bool wasOpen = m_state == State::open;
    Scheduler::shared().cancel(m_handshakeTimer);
    m_handshakeTimer = 0;
    if (wasOpen)
        m_closeCode = m_socket->closeCode();
    if (!m_failure) {
        if (wasOpen && m_closeCode) {
            m_failure =
                NetError::make(NetError::Code::networkConnectionLost,
                               QStringLiteral("The connection was closed (code %1).").arg(*m_closeCode));
        } else if (wasOpen) {
            m_failure = NetError::make(NetError::Code::networkConnectionLost);
        } else {
            // The error signal may follow the disconnection; the socket already knows why.
            const std::optional<WireFailure> reported = m_socket->failure();
            m_failure = reported ? failure(*reported) : NetError::make(NetError::Code::badServerResponse);
        }
    }
    ended(*m_failure);
}

void PlainSocket::ended(const NetError& error)
{
    m_state = State::closed;
    if (!m_failure)
        m_failure = error;
    qCDebug(lcNet).noquote() << "socket closed:" << loggedUrl(m_request.url)
                             << NetError::toString(m_failure->code) << "close code"
                             << m_closeCode.value_or(0);
    std::deque<PendingSend> unsent;
    unsent.swap(m_outbox);
    for (PendingSend& pending : unsent) {
        answerLater(pending.context, [cb = std::move(pending.callback), error] {
            if (cb)
                cb(error);
        });
    }
    // Posted after the failed sends' answers, and dropped with this socket.
    answerLater(this, [this, error] { Q_EMIT closed(m_failure.value_or(error)); });
}
