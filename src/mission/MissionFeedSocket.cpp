/*
 * Keeps a socket open to a home base's /mission and turns its text frames into typed signals.
 * connect() hands the stream a request; messages come back to handle(), which emits the feed or
 * job, and failures to failed(), which schedules a reconnect that leads to connect() again.
 * m_stopped gates this loop and starts true, so setStopped(false) and a base must come before
 * connect().
 */
#include "mission/MissionFeedSocket.h"

#include "platform/JsonPull.h"
#include "core/ReconnectingStream.h"
#include "platform/TVSocket.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kPingEvery = 25s;
constexpr auto kOpenTimeout = 60s;

// One frame of the /mission socket. A member that is present must decode in full, else the whole
// frame is dropped. Read in one pass: a frame carries the whole feed.
struct Envelope
{
    QString type;
    std::optional<Mission> data;
    std::optional<MissionJob> job;

    static std::optional<Envelope> decode(const QByteArray& bytes)
    {
        JsonPull p(bytes);
        Envelope e;
        bool typed = false;
        if (!p.enterObject())
            return std::nullopt;
        QByteArrayView key;
        while (p.member(key)) {
            // A null member counts as absent. A frame of type job with a null job still decodes,
            // but handle() emits nothing for it; a null type drops the frame unless a later one is
            // a string.
            if (p.takeNull()) {
                if (key == "type")
                    typed = false;
                continue;
            }
            if (key == "type") {
                typed = p.string(e.type);
            } else if (key == "data") {
                e.data = Mission::read(p);
            } else if (key == "job") {
                // The job is decoded from its own raw bytes, so its failure has to be passed on to
                // the reader by hand for finish() to reject the frame.
                if (!(e.job = MissionJob::decode(p.raw().toByteArray())))
                    p.fail();
            } else {
                p.skip();
            }
        }
        if (!typed || !p.finish())
            return std::nullopt;
        return e;
    }
};

} // namespace

MissionFeedSocket::MissionFeedSocket(QObject* parent)
    : QObject(parent), m_stream(new ReconnectingStream(this))
{
    m_stream->setPing(QStringLiteral("{\"type\":\"ping\"}"), kPingEvery);
    // Qualified because this class's own connect() hides QObject's.
    QObject::connect(m_stream, &ReconnectingStream::messageReceived, this, &MissionFeedSocket::handle);
    QObject::connect(m_stream, &ReconnectingStream::failed, this, &MissionFeedSocket::failed);
    QObject::connect(m_stream, &ReconnectingStream::reconnectDue, this, [this] {
        if (!m_stopped)
            connect();
    });
}

MissionFeedSocket::~MissionFeedSocket() = default;

void MissionFeedSocket::setLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    Q_EMIT liveChanged(live);
}

void MissionFeedSocket::resetBackoff()
{
    m_stream->resetWait();
}

bool MissionFeedSocket::hasSocket() const
{
    return m_stream->hasSocket();
}

bool MissionFeedSocket::reconnectPending() const
{
    return m_stream->reconnectPending();
}

void MissionFeedSocket::connect()
{
    if (m_stopped || !m_base)
        return;
    const std::optional<QUrl> url = m_base->url(QStringLiteral("/mission"), true);
    if (!url)
        return;
    HttpRequest request;
    request.url = *url;
    request.timeout = kOpenTimeout;
    request.bearerToken = m_base->token;
    m_stream->open(request);
}

void MissionFeedSocket::disconnect()
{
    m_stream->close();
}

void MissionFeedSocket::stop()
{
    // Set before closing, so that a failure reported meanwhile schedules no reconnect.
    m_stopped = true;
    m_stream->cancelReconnect();
    m_stream->close();
    setLive(false);
}

void MissionFeedSocket::cancelReconnect()
{
    m_stream->cancelReconnect();
}

void MissionFeedSocket::handle(const WebSocketMessage& message)
{
    if (message.kind != WebSocketMessage::Kind::text)
        return;
    const std::optional<Envelope> e = Envelope::decode(message.text.toUtf8());
    if (!e)
        return;
    if (e->type == QLatin1StringView("mission") && e->data) {
        // Only a feed frame proves the connection good; a job frame neither makes it live nor
        // shortens the wait.
        setLive(true);
        m_stream->resetWait();
        Q_EMIT missionReceived(*e->data);
    } else if (e->type == QLatin1StringView("job") && e->job) {
        Q_EMIT jobReceived(*e->job);
    }
}

void MissionFeedSocket::failed()
{
    setLive(false);
    // Tested after liveChanged has gone out, so a listener that calls stop() prevents the
    // reconnect.
    if (!m_stopped)
        m_stream->scheduleReconnect();
}
