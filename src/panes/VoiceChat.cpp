#include "panes/VoiceChat.h"

#include "platform/AudioInput.h"
#include "platform/Scheduler.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SpeechSynth.h"
#include "platform/VoiceDevices.h"

#include <chrono>

namespace {

// Microphone frames per tap for recognition.
constexpr int kTapFrames = 1024;
constexpr std::chrono::milliseconds kSilence{1600};

const QString kNoPermission = QStringLiteral(
    "Turn on the microphone in the desktop's sound settings, and in its privacy settings where it "
    "has them.");
const QString kUnavailable = QStringLiteral("Speech recognition isn't available right now.");
const QString kNoMicrophone = QStringLiteral("Couldn't start the microphone.");

} // namespace

VoiceChat::VoiceChat(QObject* parent) : QObject(parent) {}

VoiceChat::~VoiceChat()
{
    // The tap stops before the task it feeds goes away.
    if (m_input)
        m_input->stop();
    if (m_task)
        m_task->cancel();
}

VoiceDevices& VoiceChat::devices()
{
    // Made on the first start, not with the chat screen: the desktop's devices are a module that
    // is loaded only once voice is used.
    if (!m_devices) {
        m_devices = &VoiceDevices::shared();
        m_recognizer = m_devices->recognizer();
        m_input = m_devices->microphone();
        m_synth = m_devices->synthesizer();
        m_synth->setOnFinishedUtterance(this, [this] { synthFinished(); });
    }
    return *m_devices;
}

void VoiceChat::clearError()
{
    if (!m_error)
        return;
    m_error.reset();
    Q_EMIT changed();
}

void VoiceChat::start(bool dictate)
{
    m_dictate = dictate;
    m_said.clear();
    m_errorsInARow = 0;
    const quint64 generation = ++m_generation;
    devices().askSpeechRecognition(this, [this, generation](bool granted) {
        if (generation != m_generation)
            return;
        if (!granted) {
            // The microphone is not asked for when recognition is refused.
            setError(kNoPermission);
            return;
        }
        m_devices->askMicrophone(this, [this, generation](bool granted) {
            if (generation != m_generation)
                return;
            if (!granted) {
                setError(kNoPermission);
                return;
            }
            if (m_recognizer && m_recognizer->isAvailable())
                listen();
            else
                setError(kUnavailable);
        });
    });
}

void VoiceChat::listen()
{
    stopListening();
    setHeard(QString());
    if (!m_recognizer || !m_input)
        return;
    const quint64 number = ++m_taskNumber;
    std::shared_ptr<RecognitionTask> task = m_recognizer->begin(
        this, [this, number](const RecognitionEvent& event) { handleRecognition(event, number); });
    m_task = task;
    const bool started = m_input->start(
        kTapFrames, [task](const AudioChunk& chunk) { task->append(chunk); }, this,
        [this, number] {
            if (!m_task || number != m_taskNumber)
                return;
            setError(kNoMicrophone);
            stop();
        });
    if (!started) {
        setError(kNoMicrophone);
        stop();
        return;
    }
    setPhase(m_dictate ? Phase::dictating : Phase::listening);
}

void VoiceChat::stopListening()
{
    if (m_silence) {
        Scheduler::shared().cancel(m_silence);
        m_silence = 0;
    }
    if (m_input)
        m_input->stop();
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
}

void VoiceChat::stop()
{
    ++m_generation;
    stopListening();
    if (m_synth)
        m_synth->stop();
    m_phase = Phase::off;
    m_heard.clear();
    Q_EMIT changed();
}

void VoiceChat::handleRecognition(const RecognitionEvent& event, quint64 task)
{
    // Callbacks of a cancelled or replaced task change nothing.
    if (!m_task || task != m_taskNumber)
        return;
    const bool hasResult = event.text.has_value();
    if (hasResult) {
        m_errorsInARow = 0;
    } else if (event.error && ++m_errorsInARow >= kErrorLimit) {
        // A dead device or model would otherwise restart listening for ever.
        setError(*event.error);
        stop();
        return;
    }
    if (m_phase == Phase::dictating) {
        if (hasResult)
            setHeard(*event.text);
        QStringList parts;
        for (const QString& part : {m_said, m_heard}) {
            if (!part.isEmpty())
                parts.append(part);
        }
        const QString text = parts.join(u' ');
        dictated(text);
        // The owner may have stopped dictation from its handler.
        if (!m_task || task != m_taskNumber)
            return;
        if ((hasResult && event.isFinal) || event.error) {
            m_said = text;
            listen();
        }
    } else if (m_phase == Phase::listening) {
        if (hasResult) {
            setHeard(*event.text);
            armSilenceTimer();
            if (event.isFinal)
                finishUtterance();
        } else if (event.error) {
            if (!m_heard.isEmpty())
                finishUtterance();
            else
                listen();
        }
    }
}

void VoiceChat::armSilenceTimer()
{
    if (m_silence)
        Scheduler::shared().cancel(m_silence);
    m_silence = Scheduler::shared().after(kSilence, this, [this] {
        m_silence = 0;
        finishUtterance();
    });
}

void VoiceChat::finishUtterance()
{
    if (m_phase != Phase::listening)
        return;
    const QString text = m_heard.trimmed();
    stopListening();
    if (text.isEmpty()) {
        listen();
        return;
    }
    setPhase(Phase::waiting);
    Q_EMIT utteranceHeard(text);
}

void VoiceChat::synthFinished()
{
    if (m_phase == Phase::speaking && m_synth && !m_synth->isSpeaking())
        listen();
}

void VoiceChat::setHeard(const QString& text)
{
    if (text == m_heard)
        return;
    m_heard = text;
    Q_EMIT changed();
}

void VoiceChat::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT changed();
}

void VoiceChat::setError(const QString& text)
{
    if (m_error == text)
        return;
    m_error = text;
    Q_EMIT changed();
}

void VoiceChat::dictated(const QString& text)
{
    Q_EMIT dictationHeard(text);
}
