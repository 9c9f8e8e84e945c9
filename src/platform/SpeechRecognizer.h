#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
struct AudioChunk;

// One callback of a recognition task: the best transcription so far (when there is one), whether
// the task ended with it, or the error that ended the task.
struct RecognitionEvent
{
    std::optional<QString> text;
    bool isFinal = false;
    std::optional<QString> error;
};

// One recognition task: microphone audio goes in, events come out until a final result or an
// error ends it.
class RecognitionTask
{
public:
    virtual ~RecognitionTask() = default;

    // Audio in the microphone's own format; from the audio thread.
    virtual void append(const AudioChunk& chunk) = 0;
    // No more audio: the task ends with a final result. Main thread.
    virtual void endAudio() = 0;
    // Abandons the task: no further event reaches its handler. Main thread.
    virtual void cancel() = 0;
};

// Speech to text for US English, on this machine.
class SpeechRecognizer
{
public:
    using Handler = std::function<void(const RecognitionEvent& event)>;

    virtual ~SpeechRecognizer() = default;

    virtual bool isAvailable() const = 0;
    // Starts a task. Its events run handler on the main thread while context lives: partial results
    // as the transcription changes, then one final result (or an error).
    virtual std::shared_ptr<RecognitionTask> begin(QObject* context, Handler handler) = 0;
};
