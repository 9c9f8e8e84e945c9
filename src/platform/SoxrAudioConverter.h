#pragma once

#include "platform/AudioConverter.h"
#include "platform/AudioFormat.h"

#include <memory>
#include <vector>

struct soxr;

// Resampling with libsoxr: the microphone's samples are mixed to float mono first (unless they
// are float mono already), then resampled to 16-bit.
class SoxrAudioConverter final : public AudioConverter
{
public:
    ~SoxrAudioConverter() override;
    SoxrAudioConverter(const SoxrAudioConverter&) = delete;
    SoxrAudioConverter& operator=(const SoxrAudioConverter&) = delete;

    // Nothing when no conversion exists from that format or the resampler cannot be made.
    static std::unique_ptr<SoxrAudioConverter> create(const AudioFormat& from, int outRate);

    double ratio() const override { return m_ratio; }
    bool convert(const char* data, qsizetype bytes, QByteArray& out) override;

private:
    SoxrAudioConverter() = default;

    soxr* m_soxr = nullptr;
    double m_ratio = 1;
    int m_channels = 1;
    int m_bytesPerFrame = 0;
    AudioFormat::Sample m_sample = AudioFormat::Sample::unknown;
    // Input that soxr reads straight (float mono) or the mono float mix made first.
    bool m_direct = false;
    std::vector<float> m_mono;
};
