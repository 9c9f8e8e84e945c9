#include "core/WebSocketClient.h"

#include "core/PhoneAgent.h"
#include "core/SocketFactory.h"
#include "platform/HttpClient.h"
#include "platform/Scheduler.h"
#include "platform/TVSocket.h"

#include <QPointer>

namespace {
// A cancelled socket is kept this long so that its close frame reaches the peer.
constexpr std::chrono::seconds kCloseGrace{2};
} // namespace

WebSocketClient::WebSocketClient(QObject* parent) : QObject(parent) {}

WebSocketClient::~WebSocketClient()
{
    if (m_task)
        m_task->cancel(WebSocketCloseCode::goingAway);
}

void WebSocketClient::setConnectionState(ConnectionState state)
{
    if (m_connectionState == state)
        return;
    m_connectionState = state;
    Q_EMIT connectionStateChanged(state);
}

void WebSocketClient::setLastError(const std::optional<QString>& error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged(error);
}

void WebSocketClient::connect(const QUrl& url, const std::optional<QString>& token)
{
    m_intentionallyClosed = false;
    setLastError(std::nullopt);
    setConnectionState(ConnectionState::connecting);
    disconnect(false);

    HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(60);
    if (token && !token->isEmpty())
        request.bearerToken = *token;

    m_task = makeSocket(request, this);
    QObject::connect(m_task, &TVSocket::messageReceived, this, &WebSocketClient::handle);
    QObject::connect(m_task, &TVSocket::closed, this, [this](const NetError& error) {
        setLastError(error.description);
        socketClosed();
    });
    m_task->setMaximumMessageSize(TVSocket::kMaximumMessageSize);
    m_task->resume();

    const QStringList waiting = std::exchange(m_outbox, {});
    for (const QString& text : waiting)
        sendText(text);
}

void WebSocketClient::attach(std::shared_ptr<PhoneAgent> agent)
{
    disconnect(false);
    m_intentionallyClosed = false;
    setLastError(std::nullopt);
    m_local = std::move(agent);
    if (m_local)
        QObject::connect(m_local.get(), &PhoneAgent::eventEmitted, this, &WebSocketClient::eventReceived);
    setConnectionState(ConnectionState::connected);
}

void WebSocketClient::send(const StreamEvent& event)
{
    if (m_local) {
        // Held for the call: the agent may report back and the owner may let go of it meanwhile.
        const std::shared_ptr<PhoneAgent> agent = m_local;
        switch (event.type) {
        case StreamEvent::Type::stdin:
            agent->send(event.text, event.images);
            break;
        case StreamEvent::Type::cancel:
            agent->cancel();
            break;
        case StreamEvent::Type::permissionReply:
            agent->answer(event.requestId, event.allow);
            break;
        default:
            break;
        }
        return;
    }

    const QString text = QString::fromUtf8(event.encode());
    if (event.type == StreamEvent::Type::pong) {
        // An answer to a ping of a connection that is gone means nothing to the next one.
        if (m_task)
            sendText(text);
        return;
    }
    sendText(text);
}

void WebSocketClient::sendText(const QString& text)
{
    if (m_task) {
        m_task->send(WebSocketMessage::fromText(text), this,
                     [this, socket = QPointer<TVSocket>(m_task), text](const std::optional<NetError>& error) {
                         if (!error)
                             return;
                         if (!m_task || m_task != socket) {
                             // The socket was replaced or is gone already: the frame goes out with the
                             // current socket, or waits in the outbox for the next one.
                             sendText(text);
                             return;
                         }
                         setLastError(error->description);
                         m_outbox.append(text);
                         socketClosed();
                     });
        return;
    }

    m_outbox.append(text);
    if (!m_intentionallyClosed && m_connectionState != ConnectionState::reconnecting) {
        setConnectionState(ConnectionState::reconnecting);
        Q_EMIT reconnectNeeded();
    }
}

void WebSocketClient::handle(const WebSocketMessage& message)
{
    QString error;
    const auto event = StreamEvent::decode(message.bytes(), &error);
    if (!event) {
        setLastError(QStringLiteral("Decode error: ") + error);
        return;
    }
    if (event->type == StreamEvent::Type::ping)
        send(StreamEvent::makePong());
    Q_EMIT eventReceived(*event);
}

void WebSocketClient::socketClosed()
{
    dropSocket(false);
    if (m_intentionallyClosed) {
        setConnectionState(ConnectionState::disconnected);
        return;
    }
    setConnectionState(ConnectionState::reconnecting);
    Q_EMIT reconnectNeeded();
}

void WebSocketClient::disconnect(bool intentional)
{
    m_intentionallyClosed = intentional;
    if (m_local) {
        m_local->disconnect(this);
        m_local.reset();
    }
    dropSocket(true);
    if (intentional)
        setConnectionState(ConnectionState::disconnected);
}

void WebSocketClient::dropSocket(bool cancel)
{
    if (!m_task)
        return;
    TVSocket* old = std::exchange(m_task, nullptr);
    old->disconnect(this);
    if (cancel)
        old->cancel(WebSocketCloseCode::goingAway);
    // Not deleted at once: a cancelled socket still has to say goodbye to its peer, and this may
    // run inside one of its own answers.
    Scheduler::shared().after(kCloseGrace, old, [old] { old->deleteLater(); });
}
