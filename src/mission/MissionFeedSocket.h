#pragma once

#include "core/HomeBase.h"
#include "mission/Mission.h"
#include "mission/MissionJob.h"

#include <QObject>

#include <functional>
#include <optional>

class ReconnectingStream;
struct WebSocketMessage;

// One listening socket at a home base's /mission: it only receives ("mission" envelopes carry the
// whole feed, "job" envelopes one job's new state) and sends nothing but a ping every 25 s. When it
// fails it is not live any more and reconnects after the stream's wait (1 s doubling up to 30 s);
// a feed frame brings the wait back to 1 s. Never two sockets at once: connect() closes (1001) the
// socket it replaces, and stop() and cancelReconnect() drop a pending reconnect. Main thread only.
class MissionFeedSocket : public QObject
{
    Q_OBJECT
public:
    explicit MissionFeedSocket(QObject* parent = nullptr);
    ~MissionFeedSocket() override;

    // The base whose /mission this socket listens to; none: connect() does nothing.
    void setBase(const std::optional<HomeBase>& base) { m_base = base; }
    const std::optional<HomeBase>& base() const { return m_base; }

    // From the first feed frame since the last connect until the socket fails or stops.
    bool live() const { return m_live; }
    void setLive(bool live);
    bool stopped() const { return m_stopped; }
    void setStopped(bool stopped) { m_stopped = stopped; }
    // The next reconnect waits the first wait again.
    void resetBackoff();
    bool hasSocket() const;
    bool reconnectPending() const;

    // Opens the socket unless stopped or without a usable address (then nothing is retried), closing
    // any socket it replaces, and restarts the ping loop.
    void connect();
    // Closes the socket (1001) and drops it; live is left as it is.
    void disconnect();
    // Stopped: no connects, no reconnects, no pings; the socket closed (1001); not live.
    void stop();
    // Drops a reconnect that a failure scheduled.
    void cancelReconnect();

Q_SIGNALS:
    void liveChanged(bool live);
    // Each decodable feed and job update, in arrival order.
    void missionReceived(const Mission& mission);
    void jobReceived(const MissionJob& job);

private:
    void handle(const WebSocketMessage& message);
    void failed();

    std::optional<HomeBase> m_base;
    ReconnectingStream* m_stream = nullptr;
    bool m_live = false;
    bool m_stopped = true;
};
