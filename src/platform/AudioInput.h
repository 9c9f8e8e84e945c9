#pragma once

#include "platform/AudioFormat.h"

#include <QByteArray>

#include <functional>

class QObject;

// One piece of microphone audio in the device's own format.
struct AudioChunk
{
    AudioFormat format;
    QByteArray data;

    int frameCount() const
    {
        return format.bytesPerFrame() > 0 ? int(data.size() / format.bytesPerFrame()) : 0;
    }
};

// The microphone. Audio arrives in taps of a fixed number of frames, in the device's own format,
// on an audio thread of its own; everything else is called on the main thread.
class AudioInput
{
public:
    using Tap = std::function<void(const AudioChunk& chunk)>;

    virtual ~AudioInput() = default;

    // The format the microphone delivers; not valid when there is no microphone.
    virtual AudioFormat format() const = 0;
    // Starts handing taps of framesPerTap frames to tap, replacing any earlier tap. False when the
    // microphone cannot start at all; a device that fails later calls failed on the main thread
    // (while context lives) and delivers nothing more.
    virtual bool start(int framesPerTap, Tap tap, QObject* context, std::function<void()> failed) = 0;
    // Stops the taps: once it returns, no tap runs and none will.
    virtual void stop() = 0;
};
