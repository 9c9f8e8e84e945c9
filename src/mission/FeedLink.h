#pragma once

#include "core/HomeBase.h"
#include "mission/Mission.h"
#include "mission/MissionJob.h"

#include <QObject>

#include <functional>

class MissionFeedSocket;

// The read-only link to another Mac that supplies the mail or the messages part of Mission Control:
// its /mission socket, plus a plain HTTP load of its feed. It hands every feed and job update it
// receives as signals and knows nothing of the store. Main thread only.
class FeedLink : public QObject
{
    Q_OBJECT
public:
    FeedLink(const HomeBase& base, QObject* parent = nullptr);
    ~FeedLink() override;

    const HomeBase& base() const { return m_base; }
    MissionFeedSocket& socket() const { return *m_socket; }
    bool live() const;

    // One GET /mission (15 s). Only a 200 reply that decodes comes out as missionReceived; anything
    // else ends silently. live and the backoff are not touched. done runs at the end.
    void load(std::function<void()> done = {});
    // Listening again from scratch: a pending reconnect dropped, not stopped, backoff 1 s, one HTTP
    // load, the socket closed and opened anew.
    void rearm();
    // No socket, no reconnect, no pings; not live.
    void stop();

Q_SIGNALS:
    // Each feed (from the socket or a load) and each job update, in arrival order.
    void missionReceived(const Mission& mission);
    void jobReceived(const MissionJob& job);

private:
    HomeBase m_base;
    MissionFeedSocket* m_socket = nullptr;
};
