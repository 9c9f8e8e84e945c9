/*
 * Joins two sources of the same feed, a lasting socket and a single HTTP request, into one
 * missionReceived signal, so listeners need not know which one delivered. Job updates come from
 * the socket alone and are passed straight on.
 */
#include "mission/FeedLink.h"

#include "main/BaseRequest.h"
#include "mission/MissionFeedSocket.h"

#include <chrono>

using namespace std::chrono_literals;

FeedLink::FeedLink(const HomeBase& base, QObject* parent)
    : QObject(parent), m_base(base), m_socket(new MissionFeedSocket(this))
{
    m_socket->setBase(base);
    connect(m_socket, &MissionFeedSocket::missionReceived, this, &FeedLink::missionReceived);
    connect(m_socket, &MissionFeedSocket::jobReceived, this, &FeedLink::jobReceived);
}

FeedLink::~FeedLink() = default;

bool FeedLink::live() const
{
    return m_socket->live();
}

void FeedLink::load(std::function<void()> done)
{
    BaseRequest request;
    request.path = QStringLiteral("/mission");
    request.timeout = 15s;
    sendToBase(m_base, request, this, [this, done = std::move(done)](const BaseAnswer& answer) {
        if (answer.answeredWith(200)) {
            if (const std::optional<Mission> m = Mission::decode(answer.response.body))
                Q_EMIT missionReceived(*m);
        }
        if (done)
            done();
    });
}

void FeedLink::rearm()
{
    m_socket->cancelReconnect();
    m_socket->setStopped(false);
    m_socket->resetBackoff();
    load();
    // By now the pending reconnect is cancelled and the stopped flag and backoff are reset, so the
    // new connection starts without leftovers of the old one.
    m_socket->disconnect();
    m_socket->connect();
}

void FeedLink::stop()
{
    m_socket->stop();
}
