#include "platform/SystemVoiceDevices.h"

#include "platform/PocketsphinxRecognizer.h"
#include "platform/SoxrAudioConverter.h"
#include "platform/SpeexEchoCanceller.h"
#include "platform/SystemAudioInput.h"
#include "platform/SystemAudioOutput.h"
#include "platform/SystemSpeechSynth.h"

#include <QObject>

std::unique_ptr<AudioInput> SystemVoiceDevices::microphone()
{
    return std::make_unique<SystemAudioInput>();
}

std::unique_ptr<AudioOutput> SystemVoiceDevices::speaker()
{
    return std::make_unique<SystemAudioOutput>();
}

std::unique_ptr<SpeechRecognizer> SystemVoiceDevices::recognizer()
{
    return std::make_unique<PocketsphinxRecognizer>();
}

std::unique_ptr<SpeechSynth> SystemVoiceDevices::synthesizer()
{
    return std::make_unique<SystemSpeechSynth>();
}

std::unique_ptr<EchoCanceller> SystemVoiceDevices::voiceProcessing(int sampleRate)
{
    // Blocks of 10 ms; echoes of up to 200 ms, which covers the speaker's own buffering.
    return SpeexEchoCanceller::create(sampleRate, sampleRate / 100, sampleRate / 5);
}

std::unique_ptr<AudioConverter> SystemVoiceDevices::converter(const AudioFormat& from, int outRate)
{
    return SoxrAudioConverter::create(from, outRate);
}

void SystemVoiceDevices::askMicrophone(QObject* context, Answer answer)
{
    QMetaObject::invokeMethod(
        context, [answer = std::move(answer)] { answer(true); }, Qt::QueuedConnection);
}

void SystemVoiceDevices::askSpeechRecognition(QObject* context, Answer answer)
{
    QMetaObject::invokeMethod(
        context, [answer = std::move(answer)] { answer(true); }, Qt::QueuedConnection);
}
