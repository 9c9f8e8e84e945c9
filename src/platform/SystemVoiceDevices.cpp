#include "platform/SystemVoiceDevices.h"

#include "platform/AnswerLater.h"
#include "platform/PocketsphinxRecognizer.h"
#include "platform/SpeexAudioConverter.h"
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
    // Blocks of about 10 ms, a power of two long (256 samples at a call's 24 kHz), so that the tap of
    // a 48 kHz microphone, 1,024 samples here, is whole blocks and none of it waits for the next
    // tap; echoes of up to 200 ms, which covers the speaker's own buffering.
    int block = 1;
    while (block * 2 <= sampleRate / 100 * 4 / 3)
        block *= 2;
    return SpeexEchoCanceller::create(sampleRate, block, sampleRate / 5);
}

std::unique_ptr<AudioConverter> SystemVoiceDevices::converter(const AudioFormat& from, int outRate)
{
    return SpeexAudioConverter::create(from, outRate);
}

void SystemVoiceDevices::askMicrophone(QObject* context, Answer answer)
{
    answerLater(context, [answer = std::move(answer)] { answer(true); });
}

void SystemVoiceDevices::askSpeechRecognition(QObject* context, Answer answer)
{
    answerLater(context, [answer = std::move(answer)] { answer(true); });
}
