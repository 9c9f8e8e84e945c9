#pragma once

#include "platform/TVSocket.h"
#include "support/Wait.h"

#include <QList>
#include <QObject>

#include <map>
#include <memory>

// Keeps what one TVSocket pushes, in order: each message, then the error it closed with. Listens
// from construction on, so make it before the socket can say anything.
class SocketRecorder
{
public:
    using Received = NetResult<WebSocketMessage>;

    explicit SocketRecorder(TVSocket& socket)
    {
        QObject::connect(&socket, &TVSocket::opened, &m_context, [this] { ++m_opens; });
        QObject::connect(&socket, &TVSocket::messageReceived, &m_context,
                         [this](const WebSocketMessage& message) { m_pushed.append(message); });
        QObject::connect(&socket, &TVSocket::closed, &m_context, [this](const NetError& error) {
            m_pushed.append(error);
            ++m_closes;
        });
    }

    // The next thing pushed and not yet read: a message, or the error that closed the socket.
    Received next(int capMs = 5000)
    {
        if (!waitUntil([this] { return m_read < m_pushed.size(); }, capMs))
            return NetError::make(NetError::Code::unknown, QStringLiteral("nothing pushed"));
        return m_pushed.at(m_read++);
    }
    // Whether something was pushed that next() has not read.
    bool hasNext() const { return m_read < m_pushed.size(); }
    int opens() const { return m_opens; }
    int closes() const { return m_closes; }

private:
    QObject m_context;
    QList<Received> m_pushed;
    qsizetype m_read = 0;
    int m_opens = 0;
    int m_closes = 0;
};

// One recorder a socket, made on the first ask and dropped when its socket goes (so a socket made
// later at the same address gets a fresh one).
class SocketRecorders
{
public:
    SocketRecorder& of(TVSocket& socket)
    {
        auto it = m_recorders.find(&socket);
        if (it == m_recorders.end()) {
            it = m_recorders.emplace(&socket, std::make_unique<SocketRecorder>(socket)).first;
            QObject::connect(&socket, &QObject::destroyed, &m_context,
                             [this, key = &socket] { m_recorders.erase(key); });
        }
        return *it->second;
    }

private:
    QObject m_context;
    std::map<const TVSocket*, std::unique_ptr<SocketRecorder>> m_recorders;
};
