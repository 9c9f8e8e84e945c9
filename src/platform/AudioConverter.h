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
    // appended to out as 16-bit native-endian samples. All of the piece comes out at once but the
    // resampler's filter look-ahead (a few milliseconds). False when the resampler failed.
    virtual bool convert(const char* data, qsizetype bytes, QByteArray& out) = 0;
    // The end of the stream: appends what the filter still holds of the audio given so far
    // (nothing when no audio came since the last flush).
    virtual void flush(QByteArray& out) = 0;
};
