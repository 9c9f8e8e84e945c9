#pragma once

#include "platform/SpeechSynth.h"

class QTextToSpeech;

// The desktop's text-to-speech engine (QtTextToSpeech); where none is installed it never speaks.
class SystemSpeechSynth final : public SpeechSynth
{
    Q_OBJECT
public:
    explicit SystemSpeechSynth(QObject* parent = nullptr);
    ~SystemSpeechSynth() override;

    bool isSpeaking() const override;
    void stop() override;

private:
    QTextToSpeech* m_speech = nullptr;
    bool m_wasSpeaking = false;
};
