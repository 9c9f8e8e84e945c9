#pragma once

#include "platform/SpeechSynth.h"

class QTextToSpeech;

// The desktop's text-to-speech engine (QtTextToSpeech); where none is installed it never speaks.
class SystemSpeechSynth final : public SpeechSynth
{
public:
    SystemSpeechSynth();
    ~SystemSpeechSynth() override;

    bool isSpeaking() const override;
    void stop() override;

private:
    QTextToSpeech* m_speech = nullptr;
    bool m_wasSpeaking = false;
};
