#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

// The speaker, fed 24 kHz mono float samples from a queue of ours: what is queued plays in order,
// and clearing the queue silences what has not played yet. Called on the main thread.
class AudioOutput
{
public:
    static constexpr int kSampleRate = 24000;

    // Sees every sample as it goes to the speaker (silence included), on whichever thread feeds
    // the device: the far end of the echo canceller.
    using PlayedTap = std::function<void(const float* samples, qsizetype count)>;

    virtual ~AudioOutput() = default;

    // Opens the speaker; false when it cannot.
    virtual bool start() = 0;
    // Closes it and drops what is queued.
    virtual void stop() = 0;
    // Plays samples after those already queued.
    virtual void enqueue(std::vector<float> samples) = 0;
    // Drops every queued sample at once.
    virtual void clear() = 0;
    virtual void setPlayedTap(PlayedTap tap) = 0;
};
