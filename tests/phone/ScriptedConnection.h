#pragma once

#include "platform/TlsConnection.h"

#include <QList>

#include <deque>
#include <functional>

// A TlsConnection whose server is a script: the test pushes chunks of bytes exactly as they should
// arrive, ends the stream, or answers what the client sends. Completions arrive from the event
// loop, as with a real connection, and cancel() fails whatever waits.
class ScriptedConnection final : public TlsConnection
{
    Q_OBJECT
public:
    enum class OpenMode
    {
        ready,
        fail,
        // Never becomes ready by itself.
        stall,
    };

    void open(OpenCallback done) override;
    void send(const QByteArray& data, SendCallback done) override;
    void receive(qsizetype maximum, ReceiveCallback done) override;
    void cancel() override;

    void setOpenMode(OpenMode mode) { m_openMode = mode; }
    // Bytes the server sends, delivered as one chunk each (split further only by the maximum).
    void push(const QByteArray& chunk);
    // The server closes its side once the pushed chunks are read.
    void finish();
    // Called with each write of the client; may push an answer.
    void onSend(std::function<void(const QByteArray&)> handler) { m_onSend = std::move(handler); }

    QList<QByteArray> sent() const { return m_sent; }
    int receives() const { return m_receives; }
    bool cancelled() const { return m_cancelled; }

private:
    void deliver();

    OpenMode m_openMode = OpenMode::ready;
    OpenCallback m_open;
    ReceiveCallback m_receive;
    qsizetype m_maximum = 0;
    std::deque<QByteArray> m_chunks;
    bool m_finished = false;
    bool m_cancelled = false;
    QList<QByteArray> m_sent;
    int m_receives = 0;
    std::function<void(const QByteArray&)> m_onSend;
};
