#include "platform/PlainSocket.h"

#include "platform/NetLog.h"
#include "platform/Scheduler.h"
#include "platform/TrustStore.h"

#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {

NetError errorFor(QAbstractSocket::SocketError error, const QString& detail)
{
    using E = QAbstractSocket::SocketError;
    using C = NetError::Code;
    switch (error) {
    case E::ConnectionRefusedError:
        return NetError::make(C::cannotConnectToHost);
    case E::HostNotFoundError:
        return NetError::make(C::cannotFindHost);
    case E::RemoteHostClosedError:
    case E::NetworkError:
        return NetError::make(C::networkConnectionLost);
    case E::SocketTimeoutError:
        return NetError::make(C::timedOut);
    case E::SslHandshakeFailedError:
    case E::SslInternalError:
    case E::SslInvalidUserDataError:
        return NetError::make(C::secureConnectionFailed);
    default:
        return detail.isEmpty() ? NetError::make(C::unknown) : NetError::make(C::unknown, detail);
    }
}

} // namespace

PlainSocket::PlainSocket(const HttpRequest& request, QObject* parent) : TVSocket(parent), m_request(request)
{
    setMaximumMessageSize(kMaximumMessageSize);
    // What the WebSocket reports reaches this socket's owner a turn later, from the event loop: an
    // owner that drops this socket from a slot must not pull the WebSocket from under its own
    // signal. Posted events keep their order, and die with this socket.
    connect(&m_socket, &QWebSocket::connected, this, &PlainSocket::connected, Qt::QueuedConnection);
    connect(&m_socket, &QWebSocket::disconnected, this, &PlainSocket::disconnected, Qt::QueuedConnection);
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &PlainSocket::failed, Qt::QueuedConnection);
    // The handshake is on the wire once the first bytes are written; a failure after that is
    // the server's answer, not an unreachable host.
    connect(&m_socket, &QWebSocket::bytesWritten, this, [this] { m_handshakeSent = true; });
    connect(
        &m_socket, &QWebSocket::textMessageReceived, this,
        [this](const QString& text) { arrived(WebSocketMessage::fromText(text)); }, Qt::QueuedConnection);
    connect(
        &m_socket, &QWebSocket::binaryMessageReceived, this,
        [this](const QByteArray& data) { arrived(WebSocketMessage::fromData(data)); }, Qt::QueuedConnection);
}

PlainSocket::~PlainSocket()
{
    m_socket.disconnect(this);
    Scheduler::shared().cancel(m_handshakeTimer);
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

void PlainSocket::setMaximumMessageSize(qint64 bytes)
{
    const quint64 size = static_cast<quint64>(std::max<qint64>(1, bytes));
    m_socket.setMaxAllowedIncomingMessageSize(std::min(size, QWebSocket::maxIncomingMessageSize()));
    m_socket.setMaxAllowedIncomingFrameSize(std::min(size, QWebSocket::maxIncomingFrameSize()));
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
    QNetworkRequest request(url);
    const HttpHeaders headers = m_request.effectiveHeaders();
    for (const auto& [name, value] : headers.fields())
        request.setRawHeader(name, value);
    m_state = State::connecting;
    qCDebug(lcNet).noquote() << "socket connecting:" << loggedUrl(url);
    if (m_request.timeout.count() > 0) {
        m_handshakeTimer = Scheduler::shared().after(m_request.timeout, this, [this] {
            m_handshakeTimer = 0;
            if (m_state != State::connecting)
                return;
            m_failure = NetError::make(NetError::Code::timedOut);
            m_socket.abort();
            // abort() reports the disconnection itself only when it had a connection to drop.
            if (m_state == State::connecting)
                ended(*m_failure);
        });
    }
    if (url.scheme() == u"wss" && !TrustStore::isSettled()) {
        // The authorities the user named are still being read: the handshake waits for them.
        TrustStore::whenSettled(this, [this, request] {
            if (m_state != State::connecting)
                return;
            m_socket.setSslConfiguration(QSslConfiguration::defaultConfiguration());
            m_socket.open(request);
        });
        return;
    }
    m_socket.open(request);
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
        later(context, [cb = std::move(pending.callback), e = m_failure] {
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
                            ? m_socket.sendTextMessage(pending.message.text)
                            : m_socket.sendBinaryMessage(pending.message.data);
    std::optional<NetError> result;
    if (sent < expected)
        result = NetError::make(NetError::Code::networkConnectionLost);
    later(pending.context, [cb = std::move(pending.callback), result] {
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
        m_socket.close(static_cast<QWebSocketProtocol::CloseCode>(closeCode), QString::fromUtf8(reason));
    else if (was == State::connecting)
        m_socket.abort();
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

void PlainSocket::failed(QAbstractSocket::SocketError error)
{
    if (m_state == State::closed || m_failure)
        return;
    m_failure = failure(error);
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        disconnected();
}

NetError PlainSocket::failure(QAbstractSocket::SocketError error) const
{
    NetError e = errorFor(error, m_socket.errorString());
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
        m_closeCode = static_cast<int>(m_socket.closeCode());
    if (!m_failure) {
        if (wasOpen && m_closeCode) {
            m_failure =
                NetError::make(NetError::Code::networkConnectionLost,
                               QStringLiteral("The connection was closed (code %1).").arg(*m_closeCode));
        } else if (wasOpen) {
            m_failure = NetError::make(NetError::Code::networkConnectionLost);
        } else {
            // The error signal may follow the disconnection; the socket already knows why.
            m_failure = m_socket.error() == QAbstractSocket::UnknownSocketError
                            ? NetError::make(NetError::Code::badServerResponse)
                            : failure(m_socket.error());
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
        later(pending.context, [cb = std::move(pending.callback), error] {
            if (cb)
                cb(error);
        });
    }
    // Posted after the failed sends' answers, and dropped with this socket.
    QMetaObject::invokeMethod(
        this, [this, error] { Q_EMIT closed(m_failure.value_or(error)); }, Qt::QueuedConnection);
}

void PlainSocket::later(QObject* context, std::function<void()> fn)
{
    // Queued on the context itself: the answer still reaches an owner that dropped this socket,
    // and never one that is gone.
    if (context)
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}
