#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AudioInput;
class RecognitionTask;
class SpeechRecognizer;
class SpeechSynth;
class VoiceDevices;
struct RecognitionEvent;

// Speech to text on this machine, for the chat screen. Dictation hands over the whole text said
// since it started after every recognition result, across pauses and across the ends of
// recognition tasks, until stopped. Conversation listens for one utterance, ends it after 1.6
// seconds without a new partial result, hands it over and waits. It also holds a speech
// synthesizer, which it only ever silences.
class VoiceChat : public QObject
{
    Q_OBJECT
public:
    enum class Phase
    {
        off,
        listening,
        waiting,
        speaking,
        dictating,
    };

    // The recognizer, microphone and synthesizer come from VoiceDevices::shared(), on the first
    // start.
    explicit VoiceChat(QObject* parent = nullptr);
    ~VoiceChat() override;

    Phase phase() const { return m_phase; }
    // The best transcription of the current recognition task.
    QString heard() const { return m_heard; }
    // The sentence of a failure, shown in the screen's "Voice" alert; the screen clears it.
    std::optional<QString> error() const { return m_error; }
    void clearError();
    // Dictation: the text of the recognition tasks before the current one.
    QString said() const { return m_said; }
    bool dictate() const { return m_dictate; }

    // Asks for speech recognition and the microphone, then listens in the given mode. A stop or
    // a new start while it waits abandons it.
    virtual void start(bool dictate);
    // Starts (or restarts) a recognition task in the current mode.
    void listen();
    // Ends listening and speaking at once; safe when nothing runs.
    virtual void stop();

    // Recognition errors in a row, without a result, after which listening stops for good.
    static constexpr int kErrorLimit = 5;

Q_SIGNALS:
    void changed();
    // The text said so far, after every recognition result (dictation).
    void dictationHeard(const QString& text);
    // Each finished, trimmed utterance (conversation).
    void utteranceHeard(const QString& text);

protected:
    void setPhase(Phase phase);
    void setError(const QString& text);
    void dictated(const QString& text);

private:
    VoiceDevices& devices();
    void stopListening();
    void handleRecognition(const RecognitionEvent& event, quint64 task);
    void armSilenceTimer();
    void finishUtterance();
    void setHeard(const QString& text);
    void synthFinished();

    Phase m_phase = Phase::off;
    QString m_heard;
    std::optional<QString> m_error;
    bool m_dictate = false;
    QString m_said;

    VoiceDevices* m_devices = nullptr;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    std::unique_ptr<AudioInput> m_input;
    std::unique_ptr<SpeechSynth> m_synth;
    std::shared_ptr<RecognitionTask> m_task;
    // The number of the current task; callbacks carry theirs.
    quint64 m_taskNumber = 0;
    quint64 m_silence = 0;
    // Moves on every start and stop, so that a permission answer to an older start is dropped.
    quint64 m_generation = 0;
    int m_errorsInARow = 0;
};
