#pragma once

#include <QtGlobal>

class QByteArray;

// Streams audio of one format into signed 16-bit mono at another rate, keeping the resampler's
// state from one piece to the next. Made by VoiceDevices; used on one thread at a time.
class AudioConverter
{
public:
    virtual ~AudioConverter() = default;

    // Output frames per input frame.
    virtual double ratio() const = 0;
    // The converted samples of the given bytes (whole frames; a trailing partial frame is ignored),
    // appended to out as 16-bit native-endian samples. False when the resampler failed.
    virtual bool convert(const char* data, qsizetype bytes, QByteArray& out) = 0;
};
