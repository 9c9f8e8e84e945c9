#pragma once

#include "platform/HttpClient.h"
#include "platform/TVSocket.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// A live stream of text frames to a home base that outlasts its sockets: the chat's
// /sessions/<id> and Mission Control's /mission. It holds at most one socket at a time (made by
// makeSocket), keeps the frames sent while it has none in one outbox until the next open(), can
// ping the peer while a socket is held, and keeps the wait before the next reconnect: it starts at
// the first wait, doubles with each reconnect up to the longest, and goes back to the first when
// the owner says the stream made progress. The owner decides where and when to reconnect (the
// address may have changed meanwhile): it schedules a reconnect when the stream fails and opens
// the stream again on reconnectDue. Timers run on the shared Scheduler. Main thread only.
class ReconnectingStream : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstWait{1'000};
    static constexpr std::chrono::milliseconds kLongestWait{30'000};

    explicit ReconnectingStream(QObject* parent = nullptr);
    ~ReconnectingStream() override;

    // Sends frame every `every` while a socket is held, counted from each open().
    void setPing(const QString& frame, std::chrono::milliseconds every);

    // Opens a socket for the request, closing (going away) a socket it replaces; the outbox goes
    // to the new socket in order, and the ping starts over.
    void open(const HttpRequest& request);
    // Closes the socket (going away) and lets go of it; the ping stops. A pending reconnect stays.
    void close();
    bool hasSocket() const { return m_socket != nullptr; }

    // Sends a text frame on the socket, or keeps it in the outbox while there is none. A frame the
    // socket fails to send waits for the next socket.
    void send(const QString& text);
    // Sends a frame only while a socket is held: an answer that means nothing to the next one.
    void sendWhileOpen(const QString& text);
    // Frames waiting for a socket, oldest first.
    const QStringList& outbox() const { return m_outbox; }

    // The wait before the next reconnect.
    std::chrono::milliseconds nextWait() const { return m_wait; }
    // The stream made progress: the next wait is the first one again.
    void resetWait() { m_wait = kFirstWait; }
    // reconnectDue comes after the next wait, which doubles for the time after; replaces a
    // reconnect already pending.
    void scheduleReconnect();
    bool reconnectPending() const;
    void cancelReconnect();

Q_SIGNALS:
    // One incoming message of the current socket, in arrival order.
    void messageReceived(const WebSocketMessage& message);
    // The current socket closed or never opened, and is let go. Not sent for a socket that close()
    // or open() let go.
    void failed(const NetError& error);
    // The wait of a scheduled reconnect is over.
    void reconnectDue();

private:
    void sendOn(const QString& text);
    void socketFailed(const NetError& error);
    void drop(bool cancel);
    void ping();
    void stopPing();

    TVSocket* m_socket = nullptr;
    QStringList m_outbox;
    std::optional<QString> m_pingFrame;
    std::chrono::milliseconds m_pingEvery{0};
    quint64 m_pinger = 0;
    std::chrono::milliseconds m_wait = kFirstWait;
    quint64 m_reconnect = 0;
};
