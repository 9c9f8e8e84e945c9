#pragma once

#include "platform/NetError.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// One WebSocket message, text or binary.
struct WebSocketMessage
{
    enum class Kind
    {
        text,
        data
    };

    Kind kind = Kind::text;
    QString text;
    QByteArray data;

    static WebSocketMessage fromText(QString text) { return {Kind::text, std::move(text), {}}; }
    static WebSocketMessage fromData(QByteArray data) { return {Kind::data, {}, std::move(data)}; }

    // A text message's UTF-8 bytes, a binary message's bytes.
    QByteArray bytes() const { return kind == Kind::text ? text.toUtf8() : data; }

    bool operator==(const WebSocketMessage&) const = default;
};

// The close codes the app sends or looks for.
struct WebSocketCloseCode
{
    static constexpr int normalClosure = 1000;
    static constexpr int goingAway = 1001;
    static constexpr int abnormalClosure = 1006;
    static constexpr int policyViolation = 1008;
    static constexpr int messageTooBig = 1009;
};

// The socket every live channel talks through, whether it is a plain WebSocket or one sealed for
// the relay. Nothing happens before resume(); sends made earlier wait for the connection. What
// arrives is pushed as signals on the main thread, always from the event loop and never inside a
// call of the owner's, so an owner may drop the socket from a slot (with deleteLater). An owner
// that lets go of a socket disconnects from it first and hears nothing more of it. Send
// completions run later than the call that asked for them, and only while their context lives.
class TVSocket : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        suspended,
        connecting,
        open,
        closed
    };

    using SendCallback = std::function<void(const std::optional<NetError>&)>;

    // The largest message the app accepts from a peer.
    static constexpr qint64 kMaximumMessageSize = 16 * 1024 * 1024;

    using QObject::QObject;

    // The largest incoming message; a larger one closes the connection with messageTooBig.
    virtual void setMaximumMessageSize(qint64 bytes) = 0;
    // Opens the connection.
    virtual void resume() = 0;
    // Sends one message; the callback gets nothing on success, the error otherwise.
    virtual void send(const WebSocketMessage& message, QObject* context, SendCallback callback) = 0;
    // Closes the connection with a close code and an optional reason (UTF-8). Waiting sends get
    // `cancelled`, and closed() follows with `cancelled`.
    virtual void cancel(int closeCode, const QByteArray& reason = {}) = 0;

    virtual State state() const = 0;
    // The code the connection was closed with, by either side; none while it is not closed.
    virtual std::optional<int> closeCode() const = 0;

Q_SIGNALS:
    // The connection is open; sends that waited are on their way.
    void opened();
    // One incoming message, in arrival order.
    void messageReceived(const WebSocketMessage& message);
    // The connection ended, or never opened; sent once, last.
    void closed(const NetError& error);
};
