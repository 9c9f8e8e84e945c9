#pragma once

#include <functional>
#include <memory>

class AudioConverter;
class AudioInput;
class AudioOutput;
class EchoCanceller;
class QObject;
class SpeechRecognizer;
class SpeechSynth;
struct AudioFormat;

// Where voice calls and dictation get their microphone, speaker, recognizer, synthesizer, voice
// processing, resampling and permissions. The desktop's devices unless a test installs doubles.
class VoiceDevices
{
public:
    using Answer = std::function<void(bool granted)>;

    virtual ~VoiceDevices() = default;

    virtual std::unique_ptr<AudioInput> microphone() = 0;
    virtual std::unique_ptr<AudioOutput> speaker() = 0;
    // Nothing when there is no recognizer for US English.
    virtual std::unique_ptr<SpeechRecognizer> recognizer() = 0;
    virtual std::unique_ptr<SpeechSynth> synthesizer() = 0;
    // The echo canceller of a call at sampleRate; nothing when it cannot be set up.
    virtual std::unique_ptr<EchoCanceller> voiceProcessing(int sampleRate) = 0;
    // A converter of audio in the given format into 16-bit mono at outRate; nothing when no
    // conversion exists from that format (unknown sample type, no channels, no rate).
    virtual std::unique_ptr<AudioConverter> converter(const AudioFormat& from, int outRate) = 0;

    // The user's leave to record from the microphone, and to recognise speech. The answer comes
    // later, on the main thread, while context lives.
    virtual void askMicrophone(QObject* context, Answer answer) = 0;
    virtual void askSpeechRecognition(QObject* context, Answer answer) = 0;

    // The process-wide devices: those a test installed, else the desktop's. Main thread.
    static VoiceDevices& shared();
    // Tests install doubles; nullptr restores the desktop's.
    static void setShared(VoiceDevices* devices);
    // The desktop's devices, from the audio module, loaded on the first call: linked into the app,
    // the audio stack would map a score of libraries on every start, though most sessions never
    // speak. Without the module, devices that have no microphone, speaker or recognizer.
    static VoiceDevices& system();
};

// The audio module's one entry point: the desktop's devices, owned by the caller. Called on the
// main thread, after the application object exists.
extern "C" using MakeVoiceDevices = VoiceDevices * (*)();
inline constexpr char kMakeVoiceDevices[] = "dunmere_make_voice_devices";
