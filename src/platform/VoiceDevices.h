#pragma once

#include <functional>
#include <memory>

class AudioInput;
class AudioOutput;
class EchoCanceller;
class QObject;
class SpeechRecognizer;
class SpeechSynth;

// Where voice calls and dictation get their microphone, speaker, recognizer, synthesizer, voice
// processing and permissions. The desktop's devices unless a test installs doubles.
class VoiceDevices
{
public:
    using Answer = std::function<void(bool granted)>;

    virtual ~VoiceDevices();

    virtual std::unique_ptr<AudioInput> microphone() = 0;
    virtual std::unique_ptr<AudioOutput> speaker() = 0;
    // Nothing when there is no recognizer for US English.
    virtual std::unique_ptr<SpeechRecognizer> recognizer() = 0;
    virtual std::unique_ptr<SpeechSynth> synthesizer() = 0;
    // The echo canceller of a call at sampleRate; nothing when it cannot be set up.
    virtual std::unique_ptr<EchoCanceller> voiceProcessing(int sampleRate) = 0;

    // The user's leave to record from the microphone, and to recognise speech. The answer comes
    // later, on the main thread, while context lives.
    virtual void askMicrophone(QObject* context, Answer answer) = 0;
    virtual void askSpeechRecognition(QObject* context, Answer answer) = 0;

    // The process-wide devices. Tests install doubles; nullptr restores the desktop's.
    static VoiceDevices& shared();
    static void setShared(VoiceDevices* devices);
};
