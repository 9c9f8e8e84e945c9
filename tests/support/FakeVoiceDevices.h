#pragma once

#include "platform/AudioInput.h"
#include "platform/AudioOutput.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SpeechSynth.h"
#include "platform/VoiceDevices.h"

#include <QList>
#include <QPointer>

#include <mutex>
#include <vector>

// A microphone that pushes the buffers a test gives it, from a thread of its own, like a sound
// card's audio thread.
class PushingAudioInput final : public AudioInput
{
public:
    explicit PushingAudioInput(AudioFormat format) : m_format(format) {}

    AudioFormat format() const override { return m_format; }
    bool start(int framesPerTap, Tap tap, QObject* context, std::function<void()> failed) override;
    void stop() override;

    // Hands each chunk to the tap on a new thread, one after another, and returns when all ran.
    // Returns how many reached a tap.
    int push(const QList<AudioChunk>& chunks);
    // framesPerTap frames of a quiet tone in the microphone's format.
    AudioChunk tone(int frames) const;
    // The device gives out: the owner's failure callback runs.
    void fail();

    bool running() const;
    int framesPerTap() const { return m_framesPerTap; }
    int starts() const { return m_starts; }
    bool refuseStart = false;

private:
    AudioFormat m_format;
    mutable std::mutex m_lock;
    Tap m_tap;
    QPointer<QObject> m_context;
    std::function<void()> m_failed;
    int m_framesPerTap = 0;
    int m_starts = 0;
};

// A speaker that keeps what it is given to play.
class RecordingAudioOutput final : public AudioOutput
{
public:
    bool start() override;
    void stop() override;
    void enqueue(std::vector<float> samples) override { m_queued.push_back(std::move(samples)); }
    void clear() override;
    void setPlayedTap(PlayedTap tap) override { m_tap = std::move(tap); }

    // The pieces queued and not cleared or stopped, in order.
    const std::vector<std::vector<float>>& queued() const { return m_queued; }
    bool running() const { return m_running; }
    int clears() const { return m_clears; }
    bool hasPlayedTap() const { return bool(m_tap); }
    bool refuseStart = false;

private:
    std::vector<std::vector<float>> m_queued;
    PlayedTap m_tap;
    bool m_running = false;
    int m_clears = 0;
};

// A recognition task the test answers for.
class ScriptedTask final : public RecognitionTask
{
public:
    ScriptedTask(QObject* context, SpeechRecognizer::Handler handler)
        : m_context(context), m_handler(std::move(handler))
    {}

    void append(const AudioChunk&) override;
    void endAudio() override { m_ended = true; }
    void cancel() override { m_cancelled = true; }

    // Delivers an event now, cancelled or not: the owner must tell stale tasks apart itself.
    void partial(const QString& text) { deliver({text, false, {}}); }
    void final(const QString& text) { deliver({text, true, {}}); }
    void fail(const QString& error = QStringLiteral("Recognition failed.")) { deliver({{}, false, error}); }
    void deliver(const RecognitionEvent& event);

    int chunks() const;
    bool cancelled() const { return m_cancelled; }
    bool ended() const { return m_ended; }

private:
    QPointer<QObject> m_context;
    SpeechRecognizer::Handler m_handler;
    mutable std::mutex m_lock;
    int m_chunks = 0;
    bool m_cancelled = false;
    bool m_ended = false;
};

class ScriptedRecognizer final : public SpeechRecognizer
{
public:
    bool isAvailable() const override { return available; }
    std::shared_ptr<RecognitionTask> begin(QObject* context, Handler handler) override;

    // Every task begun, oldest first.
    const QList<std::shared_ptr<ScriptedTask>>& tasks() const { return m_tasks; }
    ScriptedTask& last() const { return *m_tasks.last(); }
    bool available = true;

private:
    QList<std::shared_ptr<ScriptedTask>> m_tasks;
};

class FakeSpeechSynth final : public SpeechSynth
{
public:
    bool isSpeaking() const override { return speaking; }
    void stop() override
    {
        speaking = false;
        ++stops;
    }
    // The engine reports an utterance spoken to its end.
    void finish() { finishedUtterance(); }

    bool speaking = false;
    int stops = 0;
};

// Voice devices for tests: the doubles above, the desktop's real echo canceller and converter
// (from the audio module), and permissions answered as the test says, at once (on the next turn
// of the event loop) or when it releases them.
class FakeVoiceDevices final : public VoiceDevices
{
public:
    std::unique_ptr<AudioInput> microphone() override;
    std::unique_ptr<AudioOutput> speaker() override;
    std::unique_ptr<SpeechRecognizer> recognizer() override;
    std::unique_ptr<SpeechSynth> synthesizer() override;
    std::unique_ptr<EchoCanceller> voiceProcessing(int sampleRate) override;
    std::unique_ptr<AudioConverter> converter(const AudioFormat& from, int outRate) override;
    void askMicrophone(QObject* context, Answer answer) override;
    void askSpeechRecognition(QObject* context, Answer answer) override;

    // Answers the permission asks held so far.
    void releaseAnswers();

    AudioFormat microphoneFormat;
    bool microphoneGranted = true;
    bool speechGranted = true;
    bool holdAnswers = false;
    bool hasRecognizer = true;
    bool voiceProcessingWorks = true;
    int microphoneAsks = 0;
    int speechAsks = 0;

    // The devices made last (owned by the voice object that asked for them).
    PushingAudioInput* input = nullptr;
    RecordingAudioOutput* output = nullptr;
    ScriptedRecognizer* recognizerMade = nullptr;
    FakeSpeechSynth* synth = nullptr;

    FakeVoiceDevices();

private:
    void answer(QObject* context, Answer answer, bool granted);

    QList<std::function<void()>> m_held;
};

// Installs FakeVoiceDevices as the shared devices for the life of a test.
class ScopedVoiceDevices
{
public:
    ScopedVoiceDevices() { VoiceDevices::setShared(&m_devices); }
    ~ScopedVoiceDevices() { VoiceDevices::setShared(nullptr); }
    FakeVoiceDevices* operator->() { return &m_devices; }
    FakeVoiceDevices& get() { return m_devices; }

private:
    FakeVoiceDevices m_devices;
};
