#include "platform/VoiceDevices.h"

#include "platform/AudioConverter.h"
#include "platform/AudioInput.h"
#include "platform/AudioOutput.h"
#include "platform/EchoCanceller.h"
#include "platform/ModuleLoader.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SpeechSynth.h"

#include <QCoreApplication>

namespace {

VoiceDevices* g_installed = nullptr;

class NoMicrophone final : public AudioInput
{
public:
    AudioFormat format() const override { return {}; }
    bool start(int, Tap, QObject*, std::function<void()>) override { return false; }
    void stop() override {}
};

class NoSpeaker final : public AudioOutput
{
public:
    bool start() override { return false; }
    void stop() override {}
    void enqueue(std::vector<float>) override {}
    void clear() override {}
    void setPlayedTap(PlayedTap) override {}
};

class NoSynth final : public SpeechSynth
{
public:
    bool isSpeaking() const override { return false; }
    void stop() override {}
};

// What voice gets when the audio module is missing: the views then say, with the sentences they
// have for a machine without a microphone or recognizer, that voice cannot start.
class NoVoiceDevices final : public VoiceDevices
{
public:
    std::unique_ptr<AudioInput> microphone() override { return std::make_unique<NoMicrophone>(); }
    std::unique_ptr<AudioOutput> speaker() override { return std::make_unique<NoSpeaker>(); }
    std::unique_ptr<SpeechRecognizer> recognizer() override { return nullptr; }
    std::unique_ptr<SpeechSynth> synthesizer() override { return std::make_unique<NoSynth>(); }
    std::unique_ptr<EchoCanceller> voiceProcessing(int) override { return nullptr; }
    std::unique_ptr<AudioConverter> converter(const AudioFormat&, int) override { return nullptr; }
    void askMicrophone(QObject* context, Answer answer) override { grant(context, std::move(answer)); }
    void askSpeechRecognition(QObject* context, Answer answer) override { grant(context, std::move(answer)); }

private:
    static void grant(QObject* context, Answer answer)
    {
        QMetaObject::invokeMethod(
            context, [answer = std::move(answer)] { answer(true); }, Qt::QueuedConnection);
    }
};

VoiceDevices* loaded()
{
    // Never deleted: the module stays loaded for the life of the process, and its devices hold no
    // resource of their own.
    static VoiceDevices* devices =
        makeFromModule<MakeVoiceDevices>(DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT, kMakeVoiceDevices);
    return devices;
}

} // namespace

VoiceDevices& VoiceDevices::shared()
{
    if (g_installed)
        return *g_installed;
    return system();
}

void VoiceDevices::setShared(VoiceDevices* devices)
{
    g_installed = devices;
}

VoiceDevices& VoiceDevices::system()
{
    if (VoiceDevices* devices = loaded())
        return *devices;
    static NoVoiceDevices none;
    return none;
}
