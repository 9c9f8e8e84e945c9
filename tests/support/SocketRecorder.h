#pragma once

#include "platform/TVSocket.h"
#include "support/Wait.h"

#include <QList>
#include <QObject>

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
