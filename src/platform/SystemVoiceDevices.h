#pragma once

#include "platform/VoiceDevices.h"

// The desktop's voice devices: QtMultimedia's default microphone and speaker, pocketsphinx,
// QtTextToSpeech, the speexdsp echo canceller and resampler. This desktop asks no permission: both
// answers are yes. Lives in the audio module, which VoiceDevices::system() loads.
class SystemVoiceDevices final : public VoiceDevices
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
};
