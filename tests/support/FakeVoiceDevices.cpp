/*
 * Supplies voice devices that a test drives by hand: audio input is pushed in, output is recorded,
 * and recognition events and permission answers come when the test wants them. FakeVoiceDevices
 * makes each device, gives it to the caller and keeps a pointer through which the test reaches the
 * newest one. Echo cancelling and format conversion are passed to the system's own devices.
 */
#include "support/FakeVoiceDevices.h"

#include "platform/AudioConverter.h"
#include "platform/EchoCanceller.h"

#include <QCoreApplication>

#include <cmath>
#include <thread>

bool PushingAudioInput::start(int framesPerTap, Tap tap, QObject* context, std::function<void()> failed)
{
    if (refuseStart || !m_format.isValid())
        return false;
    std::lock_guard lock(m_lock);
    m_framesPerTap = framesPerTap;
    m_tap = std::move(tap);
    m_context = context;
    m_failed = std::move(failed);
    ++m_starts;
    return true;
}

void PushingAudioInput::stop()
{
    std::lock_guard lock(m_lock);
    m_tap = nullptr;
    m_failed = nullptr;
}

bool PushingAudioInput::running() const
{
    std::lock_guard lock(m_lock);
    return bool(m_tap);
}

// Runs the tap on a separate thread, so the receiver is called off the caller's thread. The join
// makes the call synchronous: when it returns, the chunks have been handled and the count can be
// read.
int PushingAudioInput::push(const QList<AudioChunk>& chunks)
{
    int delivered = 0;
    std::thread audio([&] {
        for (const AudioChunk& chunk : chunks) {
            // Held while the tap runs, so a stop() on another thread cannot return in the middle
            // of a chunk. It is taken afresh for each chunk; those after a stop are skipped and
            // not counted.
            std::lock_guard lock(m_lock);
            if (!m_tap)
                continue;
            m_tap(chunk);
            ++delivered;
        }
    });
    audio.join();
    return delivered;
}

AudioChunk PushingAudioInput::tone(int frames) const
{
    AudioChunk chunk{m_format, QByteArray(m_format.bytesForFrames(frames), Qt::Uninitialized)};
    const int channels = m_format.channels;
    for (int f = 0; f < frames; ++f) {
        // A 440 Hz sine at a quarter of full scale, the same in each channel. Its peak of 0.25
        // becomes 8191 as int16 (8191.75 cut off) and 159 as an unsigned byte, where 128 is
        // silence.
        const double value = 0.25 * std::sin(2 * M_PI * 440.0 * f / m_format.sampleRate);
        for (int c = 0; c < channels; ++c) {
            char* at = chunk.data.data() + f * m_format.bytesPerFrame() + c * m_format.bytesPerSample();
            if (m_format.sample == AudioFormat::Sample::float32) {
                const float v = float(value);
                std::memcpy(at, &v, 4);
            } else if (m_format.sample == AudioFormat::Sample::int16) {
                const auto v = qint16(value * 32767);
                std::memcpy(at, &v, 2);
            } else if (m_format.sample == AudioFormat::Sample::int32) {
                const auto v = qint32(value * 2147483647.0);
                std::memcpy(at, &v, 4);
            } else {
                *reinterpret_cast<quint8*>(at) = quint8(128 + value * 127);
            }
        }
    }
    return chunk;
}

void PushingAudioInput::fail()
{
    // Copied under the lock but called after it is released, because the callback may well call
    // stop(), which takes the same lock. The tap is cleared first, so running() is already false
    // by then.
    std::function<void()> failed;
    QPointer<QObject> context;
    {
        std::lock_guard lock(m_lock);
        failed = m_failed;
        context = m_context;
        m_tap = nullptr;
    }
    if (failed && context)
        failed();
}

bool RecordingAudioOutput::start()
{
    if (refuseStart)
        return false;
    m_running = true;
    return true;
}

void RecordingAudioOutput::stop()
{
    m_running = false;
    m_queued.clear();
}

void RecordingAudioOutput::clear()
{
    ++m_clears;
    m_queued.clear();
}

void ScriptedTask::append(const AudioChunk&)
{
    std::lock_guard lock(m_lock);
    ++m_chunks;
}

int ScriptedTask::chunks() const
{
    std::lock_guard lock(m_lock);
    return m_chunks;
}

void ScriptedTask::deliver(const RecognitionEvent& event)
{
    // An event is dropped when the context is gone, so a late result cannot reach a destroyed
    // receiver.
    if (m_context && m_handler)
        m_handler(event);
}

std::shared_ptr<RecognitionTask> ScriptedRecognizer::begin(QObject* context, Handler handler)
{
    auto task = std::make_shared<ScriptedTask>(context, std::move(handler));
    m_tasks.append(task);
    return task;
}

FakeVoiceDevices::FakeVoiceDevices() : microphoneFormat{48000, 1, AudioFormat::Sample::float32} {}

std::unique_ptr<AudioInput> FakeVoiceDevices::microphone()
{
    auto made = std::make_unique<PushingAudioInput>(microphoneFormat);
    input = made.get();
    return made;
}

std::unique_ptr<AudioOutput> FakeVoiceDevices::speaker()
{
    auto made = std::make_unique<RecordingAudioOutput>();
    output = made.get();
    return made;
}

std::unique_ptr<SpeechRecognizer> FakeVoiceDevices::recognizer()
{
    if (!hasRecognizer)
        return nullptr;
    auto made = std::make_unique<ScriptedRecognizer>();
    recognizerMade = made.get();
    return made;
}

std::unique_ptr<SpeechSynth> FakeVoiceDevices::synthesizer()
{
    auto made = std::make_unique<FakeSpeechSynth>();
    synth = made.get();
    return made;
}

std::unique_ptr<EchoCanceller> FakeVoiceDevices::voiceProcessing(int sampleRate)
{
    if (!voiceProcessingWorks)
        return nullptr;
    return VoiceDevices::system().voiceProcessing(sampleRate);
}

std::unique_ptr<AudioConverter> FakeVoiceDevices::converter(const AudioFormat& from, int outRate)
{
    return VoiceDevices::system().converter(from, outRate);
}

void FakeVoiceDevices::askMicrophone(QObject* context, Answer answer)
{
    ++microphoneAsks;
    this->answer(context, std::move(answer), microphoneGranted);
}

void FakeVoiceDevices::askSpeechRecognition(QObject* context, Answer answer)
{
    ++speechAsks;
    this->answer(context, std::move(answer), speechGranted);
}

void FakeVoiceDevices::answer(QObject* context, Answer answer, bool granted)
{
    // The grant is fixed at the time of asking, so changing the flag later does not alter an
    // answer already held. The context is checked again on delivery, as it may have died while
    // waiting.
    auto deliver = [context = QPointer<QObject>(context), answer = std::move(answer), granted] {
        if (context)
            answer(granted);
    };
    if (holdAnswers) {
        m_held.append(std::move(deliver));
        return;
    }
    // Queued, so the answer arrives from the event loop after the asking call has returned, not
    // from inside it.
    QMetaObject::invokeMethod(context, std::move(deliver), Qt::QueuedConnection);
}

void FakeVoiceDevices::releaseAnswers()
{
    // The list is emptied before delivery, so a question asked from inside an answer is held for
    // the next release.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto& deliver : held)
        deliver();
}
