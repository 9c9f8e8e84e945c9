#include "mission/FeedLink.h"

#include "main/BaseRequest.h"
#include "mission/MissionFeedSocket.h"

#include <chrono>

using namespace std::chrono_literals;

FeedLink::FeedLink(const HomeBase& base, QObject* parent)
    : QObject(parent), m_base(base), m_socket(new MissionFeedSocket(this))
{
    m_socket->setBase(base);
}

FeedLink::~FeedLink() = default;

bool FeedLink::live() const
{
    return m_socket->live();
}

void FeedLink::setOnMission(std::function<void(const Mission&)> handler)
{
    m_onMission = handler;
    m_socket->setOnMission(std::move(handler));
}

void FeedLink::setOnJob(std::function<void(const MissionJob&)> handler)
{
    m_socket->setOnJob(std::move(handler));
}

void FeedLink::load(std::function<void()> done)
{
    BaseRequest request;
    request.path = QStringLiteral("/mission");
    request.timeout = 15s;
    sendToBase(m_base, request, this, [this, done = std::move(done)](const BaseAnswer& answer) {
        if (answer.answeredWith(200)) {
            if (const std::optional<Mission> m = Mission::decode(answer.response.body); m && m_onMission)
                m_onMission(*m);
        }
        if (done)
            done();
    });
}

void FeedLink::rearm()
{
    m_socket->cancelReconnect();
    m_socket->setStopped(false);
    m_socket->setBackoff(MissionFeedSocket::kFirstBackoff);
    load();
    m_socket->disconnect();
    m_socket->connect();
}

void FeedLink::stop()
{
    m_socket->stop();
}
