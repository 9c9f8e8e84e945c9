#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>

class AudioConverter;
class EchoCanceller;
class TVSocket;
struct AudioChunk;

// The microphone side of one call: each tap of microphone audio becomes 24 kHz 16-bit mono,
// cleaned of the speaker's echo, and goes to the call's socket as one append frame. Shared by
// the main thread and the audio thread; stop() is the one switch between them.
class VoiceUplink
{
public:
    static constexpr int kWireRate = 24000;

    ~VoiceUplink();

    // converter turns the microphone's audio into kWireRate; nothing without one (none exists from
    // the microphone's format). echo may be null.
    static std::shared_ptr<VoiceUplink> create(std::unique_ptr<AudioConverter> converter, TVSocket* socket,
                                               std::shared_ptr<EchoCanceller> echo);

    // One tap of microphone audio; on the audio thread. The frame reaches the socket on its own
    // thread, unless the uplink has been stopped by then.
    void send(const AudioChunk& chunk);
    // Main thread: no frame is sent after it.
    void stop();
    // Main thread, once no tap runs any more (the microphone has stopped): the frames still on
    // their way to the socket go out now, then one with what the resampler and the echo canceller
    // still hold, and the uplink stops.
    void finish();

    // The append frame of a tap, or an empty text when it converts to no samples. Audio thread.
    QString frameOf(const AudioChunk& chunk);
    // The append frame of 16-bit samples.
    static QString appendFrame(const QByteArray& samples);

private:
    VoiceUplink() = default;
    // Main thread: hands the frames waiting in the outbox to the socket, in order.
    void deliver();

    std::unique_ptr<AudioConverter> m_converter;
    std::shared_ptr<EchoCanceller> m_echo;
    QByteArray m_converted;
    QByteArray m_cleaned;
    std::mutex m_lock;
    bool m_stopped = false;
    // Frames made on the audio thread, waiting for the main thread to send them.
    std::deque<QString> m_outbox;
    QPointer<TVSocket> m_socket;
    std::weak_ptr<VoiceUplink> m_self;
};
