#pragma once

#include <QtGlobal>

// The shape of interleaved PCM audio: rate, channels and sample type. Ours rather than the
// multimedia library's, so that what only passes audio along links none of the audio stack.
struct AudioFormat
{
    enum class Sample
    {
        unknown,
        uint8,
        int16,
        int32,
        float32,
    };

    int sampleRate = 0;
    int channels = 0;
    Sample sample = Sample::unknown;

    bool isValid() const { return sampleRate > 0 && channels > 0 && bytesPerSample() > 0; }
    int bytesPerSample() const
    {
        switch (sample) {
        case Sample::uint8:
            return 1;
        case Sample::int16:
            return 2;
        case Sample::int32:
        case Sample::float32:
            return 4;
        case Sample::unknown:
            break;
        }
        return 0;
    }
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    qsizetype bytesForFrames(qsizetype frames) const { return frames * bytesPerFrame(); }

    bool operator==(const AudioFormat&) const = default;
};
