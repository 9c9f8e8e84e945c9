#pragma once

#include "platform/HttpClient.h"
#include "platform/TVSocket.h"

#include <QList>
#include <QPointer>

#include <deque>
#include <memory>

class WebSocketWire;
struct WireFailure;

// A TVSocket straight over a WebSocket to the address of the request. The request's headers (and
// bearer token) go with the opening handshake; its time-out bounds the handshake.
class PlainSocket final : public TVSocket
{
    Q_OBJECT
public:
    explicit PlainSocket(const HttpRequest& request, QObject* parent = nullptr);
    ~PlainSocket() override;

    void setMaximumMessageSize(qint64 bytes) override;
    void resume() override;
    void send(const WebSocketMessage& message, QObject* context, SendCallback callback) override;
    void cancel(int closeCode, const QByteArray& reason = {}) override;
    State state() const override { return m_state; }
    std::optional<int> closeCode() const override { return m_closeCode; }

    QUrl url() const { return m_request.url; }

private:
    struct PendingSend
    {
        WebSocketMessage message;
        QPointer<QObject> context;
        SendCallback callback;
    };

    // Makes the WebSocket and starts its handshake.
    void open();
    void connected();
    void failed(const WireFailure& failure);
    void disconnected();
    void arrived(WebSocketMessage message);
    NetError failure(const WireFailure& failure) const;
    void ended(const NetError& error);
    void write(PendingSend pending);

    HttpRequest m_request;
    // Made when the handshake starts.
    std::unique_ptr<WebSocketWire> m_socket;
    quint64 m_maximumMessageSize = 0;
    State m_state = State::suspended;
    std::optional<int> m_closeCode;
    std::optional<NetError> m_failure;
    std::deque<PendingSend> m_outbox;
    quint64 m_handshakeTimer = 0;
    bool m_handshakeSent = false;
};
