#pragma once

#include <QObject>

// The speech synthesizer a voice conversation holds: it can be asked whether it speaks and be
// silenced at once; finishedUtterance tells when an utterance has been spoken to its end.
class SpeechSynth : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isSpeaking() const = 0;
    // Stops speaking at once, mid-word.
    virtual void stop() = 0;

Q_SIGNALS:
    void finishedUtterance();
};
