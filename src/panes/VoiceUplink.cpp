#include "panes/VoiceUplink.h"

#include "platform/AnswerLater.h"
#include "platform/AudioConverter.h"
#include "platform/AudioInput.h"
#include "platform/EchoCanceller.h"
#include "platform/TVSocket.h"

#include <QCoreApplication>

VoiceUplink::~VoiceUplink() = default;

std::shared_ptr<VoiceUplink> VoiceUplink::create(std::unique_ptr<AudioConverter> converter, TVSocket* socket,
                                                 std::shared_ptr<EchoCanceller> echo)
{
    if (!converter)
        return nullptr;
    std::shared_ptr<VoiceUplink> uplink(new VoiceUplink);
    uplink->m_converter = std::move(converter);
    uplink->m_echo = std::move(echo);
    uplink->m_socket = socket;
    uplink->m_self = uplink;
    return uplink;
}

void VoiceUplink::stop()
{
    std::lock_guard lock(m_lock);
    m_stopped = true;
}

QString VoiceUplink::appendFrame(const QByteArray& samples)
{
    // Base64 needs no escaping, so the frame is written as it stands, without spaces.
    static const QByteArray head = QByteArrayLiteral(R"({"type":"input_audio_buffer.append","audio":")");
    static const QByteArray tail = QByteArrayLiteral(R"("})");
    const QByteArray audio = samples.toBase64();
    QString frame(head.size() + audio.size() + tail.size(), Qt::Uninitialized);
    QChar* out = frame.data();
    for (const QByteArray* part : {&head, &audio, &tail}) {
        for (const char c : *part)
            *out++ = QLatin1Char(c);
    }
    return frame;
}

QString VoiceUplink::frameOf(const AudioChunk& chunk)
{
    m_converted.clear();
    if (!m_converter->convert(chunk.data.constData(), chunk.data.size(), m_converted))
        return {};
    const QByteArray* samples = &m_converted;
    if (m_echo) {
        m_cleaned.clear();
        m_echo->capture(m_converted, m_cleaned);
        samples = &m_cleaned;
    }
    if (samples->size() < 2)
        return {};
    return appendFrame(*samples);
}

void VoiceUplink::send(const AudioChunk& chunk)
{
    {
        std::lock_guard lock(m_lock);
        if (m_stopped || !m_socket)
            return;
    }
    QString frame = frameOf(chunk);
    if (frame.isEmpty())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    bool first = false;
    {
        std::lock_guard lock(m_lock);
        if (m_stopped)
            return;
        first = m_outbox.empty();
        m_outbox.push_back(std::move(frame));
    }
    // One call on the main thread takes whatever has piled up by then.
    if (first) {
        answerLater(app, [weak = m_self] {
            if (const std::shared_ptr<VoiceUplink> self = weak.lock())
                self->deliver();
        });
    }
}

void VoiceUplink::deliver()
{
    std::deque<QString> frames;
    TVSocket* socket = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (m_stopped)
            return;
        frames.swap(m_outbox);
        socket = m_socket.data();
    }
    // The send's outcome does not matter: a lost piece of microphone audio is not retried.
    if (!socket)
        return;
    for (const QString& frame : frames)
        socket->send(WebSocketMessage::fromText(frame), socket, [](const std::optional<NetError>&) {});
}

void VoiceUplink::finish()
{
    deliver();
    QByteArray tail;
    m_converter->flush(tail);
    QByteArray samples = tail;
    if (m_echo) {
        samples.clear();
        m_echo->capture(tail, samples);
        m_echo->flush(samples);
    }
    TVSocket* socket = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (!m_stopped)
            socket = m_socket.data();
        m_stopped = true;
    }
    if (socket && samples.size() >= 2)
        socket->send(WebSocketMessage::fromText(appendFrame(samples)), socket,
                     [](const std::optional<NetError>&) {});
}
