#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QAudioSink;
class QAudioSource;

// The private sound server scripts/test starts for the suite (DUNMERE_SOUND_SERVER=1): the default
// speaker is the null sink "speaker", heard back through the source "speaker_heard"; the default
// microphone "microphone" hears the null sink "mouth", which the tests speak into.
namespace SoundServer {

inline constexpr char kMouth[] = "mouth";
inline constexpr char kSpeakerHeard[] = "speaker_heard";
inline constexpr char kMicrophone[] = "microphone";

// Why the tests on real devices cannot run here; empty when they can.
QString unavailable();
// The device of that name, null when the server has none.
QAudioDevice output(const QByteArray& id);
QAudioDevice input(const QByteArray& id);
// Runs pactl against the server with a bounded wait; its standard output, or nothing on failure.
std::optional<QByteArray> pactl(const QStringList& arguments);
// The index of the loaded module whose arguments hold the text.
std::optional<QByteArray> moduleOf(const QByteArray& argument);
// Loads the sources again that a test took away, and makes the microphone the default once more.
// (The multimedia library of a running process does not follow the default back: the process
// that took them away goes on with another.)
bool restoreSources();

} // namespace SoundServer

// Mono 16-bit speech.
struct Clip
{
    int rate = 0;
    std::vector<qint16> samples;

    double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0; }
    QByteArray bytes() const;
};

// A phrase spoken by espeak-ng; an empty clip when espeak-ng is missing or fails.
Clip spoken(const QString& text);

// Plays a clip into an output device, on the main thread's event loop.
class ClipPlayer
{
public:
    ClipPlayer(const QAudioDevice& device, const Clip& clip);
    ~ClipPlayer();
    // The whole clip went to the device (it has gone idle after it), or playing failed.
    bool done() const;
    bool failed() const;

private:
    QBuffer m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
};

// Records an input device as 24 kHz mono 16-bit, on the main thread's event loop.
class ClipRecorder
{
public:
    static constexpr int kRate = 24000;

    explicit ClipRecorder(const QAudioDevice& device);
    ~ClipRecorder();
    bool running() const;
    const std::vector<qint16>& samples() const { return m_samples; }

private:
    std::unique_ptr<QAudioSource> m_source;
    std::vector<qint16> m_samples;
};

// How well a clip's loudness over time (10 ms windows, each signal at its own rate) matches a
// stretch of what was heard: the best normalised correlation over every offset of the clip inside
// the heard audio, and that offset in seconds.
struct EnvelopeMatch
{
    double correlation = 0;
    double offsetSeconds = 0;
};
EnvelopeMatch matchEnvelope(const std::vector<qint16>& heard, int heardRate, const Clip& clip);
