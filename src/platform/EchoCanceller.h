#pragma once

#include <QtGlobal>

class QByteArray;

// Voice processing for a call: takes out of the microphone what the speaker played, so the
// assistant does not hear itself. The speaker's samples come in on the playing thread, the
// microphone's on the audio thread; both are 16-bit mono at one rate. Made by VoiceDevices.
class EchoCanceller
{
public:
    virtual ~EchoCanceller() = default;

    // What the speaker played, as floats in [-1, 1). Any thread.
    virtual void played(const float* samples, qsizetype count) = 0;
    // Cleans the microphone's 16-bit samples; whole blocks come out, the rest waits for the next
    // call. The output is appended to out.
    virtual void capture(const QByteArray& near, QByteArray& out) = 0;
    // The end of the stream: cleans and appends the samples still waiting for a whole block.
    virtual void flush(QByteArray& out) = 0;
};
