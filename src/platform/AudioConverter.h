#pragma once

#include <QByteArray>

#include <memory>
#include <vector>

class QAudioFormat;
struct soxr;

// Streams audio of one format into signed 16-bit mono at another rate (libsoxr), keeping the
// resampler's state from one piece to the next. Used on one thread at a time.
class AudioConverter
{
public:
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    // Nothing when no conversion exists from that format (unknown sample format, no channels, no
    // rate) or the resampler cannot be made.
    static std::unique_ptr<AudioConverter> create(const QAudioFormat& from, int outRate);

    // Output frames per input frame.
    double ratio() const { return m_ratio; }
    // The converted samples of the given bytes (whole frames; a trailing partial frame is ignored),
    // appended to out as 16-bit native-endian samples. False when the resampler failed.
    bool convert(const char* data, qsizetype bytes, QByteArray& out);

private:
    AudioConverter() = default;

    soxr* m_soxr = nullptr;
    double m_ratio = 1;
    int m_channels = 1;
    int m_bytesPerFrame = 0;
    int m_sampleFormat = 0;
    // Input that soxr reads straight (float mono) or the mono float mix made first.
    bool m_direct = false;
    std::vector<float> m_mono;
};
