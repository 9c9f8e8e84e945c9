#pragma once

#include "platform/NetError.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A client byte stream to one server over TLS, shaped like the platform's connection object the
// mail client was designed for: open once, then one receive and one send at a time, cancel at any
// moment. Every completion arrives later from the event loop, never inside the call that asked for
// it, and every asked-for completion arrives exactly once: cancel() completes whatever is pending.
class TlsConnection : public QObject
{
    Q_OBJECT
public:
    struct OpenResult
    {
        enum class State
        {
            ready,
            // Could not be set up (also a certificate the client does not trust).
            failed,
            // cancel() was called before the connection was ready.
            cancelled,
        };
        State state = State::ready;
        NetError error;
    };
    // A chunk of bytes, the end of the stream (complete with no data), or the error that stopped it.
    struct Chunk
    {
        QByteArray data;
        bool complete = false;
        std::optional<NetError> error;
    };

    using OpenCallback = std::function<void(const OpenResult&)>;
    using SendCallback = std::function<void(const std::optional<NetError>&)>;
    using ReceiveCallback = std::function<void(const Chunk&)>;

    using QObject::QObject;
    ~TlsConnection() override;

    virtual void open(OpenCallback done) = 0;
    virtual void send(const QByteArray& data, SendCallback done) = 0;
    // At least one byte and at most maximum bytes, or the end or an error.
    virtual void receive(qsizetype maximum, ReceiveCallback done) = 0;
    // Ends the connection; pending and later operations fail with a cancelled error.
    virtual void cancel() = 0;

    // Drops every completion not delivered yet and deletes the connection from the event loop: the
    // way to let go of one, as its owner may be going away inside one of its completions.
    void release();

    using Factory = std::function<std::unique_ptr<TlsConnection>(const QString& host, quint16 port)>;
    // Makes the connection of the platform: TLS with the server's certificate checked against the
    // system's trusted authorities and the host name. Tests may install another maker; an empty
    // factory restores this one.
    static std::unique_ptr<TlsConnection> make(const QString& host, quint16 port);
    static void setFactory(Factory factory);

protected:
    // Runs fn from the event loop, unless the connection is released or destroyed first.
    void post(std::function<void()> fn);

private:
    bool m_released = false;
};
