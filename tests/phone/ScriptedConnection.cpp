/*
 * Plays the server's side of a connection from memory. push(), finish(), cancel() and receive()
 * all end in deliver(), which answers the waiting receive if there is something to give it. One
 * receive can wait at a time, as a second would replace its callback.
 */
#include "ScriptedConnection.h"

void ScriptedConnection::open(OpenCallback done)
{
    if (m_cancelled) {
        post([done] { done({OpenResult::State::cancelled, NetError::make(NetError::Code::cancelled)}); });
        return;
    }
    switch (m_openMode) {
    case OpenMode::ready:
        post([done] { done({OpenResult::State::ready, {}}); });
        return;
    case OpenMode::fail:
        post([done] {
            done({OpenResult::State::failed, NetError::make(NetError::Code::cannotConnectToHost)});
        });
        return;
    case OpenMode::stall:
        m_open = std::move(done);
        return;
    }
}

void ScriptedConnection::send(const QByteArray& data, SendCallback done)
{
    if (m_cancelled) {
        post([done] { done(NetError::make(NetError::Code::cancelled)); });
        return;
    }
    m_sent.append(data);
    // Posted before the handler runs, so the client learns that its write succeeded before it gets
    // any answer the handler pushes.
    post([done] { done(std::nullopt); });
    if (m_onSend)
        m_onSend(data);
}

void ScriptedConnection::receive(qsizetype maximum, ReceiveCallback done)
{
    ++m_receives;
    m_receive = std::move(done);
    m_maximum = maximum;
    deliver();
}

void ScriptedConnection::push(const QByteArray& chunk)
{
    m_chunks.push_back(chunk);
    deliver();
}

void ScriptedConnection::finish()
{
    m_finished = true;
    deliver();
}

// Cancelling goes before unread chunks, and chunks before the end of the stream. A 10-byte chunk
// read with a maximum of 4 arrives as 4, 4 and 2 bytes.
void ScriptedConnection::deliver()
{
    if (!m_receive)
        return;
    Chunk chunk;
    if (m_cancelled) {
        chunk.error = NetError::make(NetError::Code::cancelled);
    } else if (!m_chunks.empty()) {
        QByteArray& front = m_chunks.front();
        chunk.data = front.left(m_maximum);
        front.remove(0, chunk.data.size());
        if (front.isEmpty())
            m_chunks.pop_front();
    } else if (m_finished) {
        chunk.complete = true;
    } else {
        return;
    }
    // The callback is taken out at once, so another push before the event loop runs can't answer
    // the same receive twice.
    post([done = std::exchange(m_receive, {}), chunk] { done(chunk); });
}

void ScriptedConnection::cancel()
{
    m_cancelled = true;
    if (m_open)
        post([done = std::exchange(m_open, {})] {
            done({OpenResult::State::cancelled, NetError::make(NetError::Code::cancelled)});
        });
    deliver();
}
