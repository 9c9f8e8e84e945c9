#pragma once

#include "platform/AudioConverter.h"
#include "platform/AudioFormat.h"

#include <memory>
#include <vector>

struct SpeexResamplerState_;

// Resampling with speexdsp's resampler: the microphone's samples are mixed to float mono first
// (unless they are float mono already), then resampled and rounded to 16-bit. It works sample by
// sample, so each piece comes out whole but for its filter's short look-ahead, unlike resamplers
// that work in blocks and keep tens of milliseconds back.
class SpeexAudioConverter final : public AudioConverter
{
public:
    ~SpeexAudioConverter() override;
    SpeexAudioConverter(const SpeexAudioConverter&) = delete;
    SpeexAudioConverter& operator=(const SpeexAudioConverter&) = delete;

    // Nothing when no conversion exists from that format or the resampler cannot be made.
    static std::unique_ptr<SpeexAudioConverter> create(const AudioFormat& from, int outRate);

    double ratio() const override { return m_ratio; }
    bool convert(const char* data, qsizetype bytes, QByteArray& out) override;
    void flush(QByteArray& out) override;

private:
    SpeexAudioConverter() = default;
    bool resample(const float* input, size_t frames, QByteArray& out);

    SpeexResamplerState_* m_resampler = nullptr;
    double m_ratio = 1;
    int m_channels = 1;
    int m_bytesPerFrame = 0;
    AudioFormat::Sample m_sample = AudioFormat::Sample::unknown;
    // Input that is float mono already is only copied when its bytes are not aligned.
    bool m_direct = false;
    // Audio went in since the last flush: the filter holds some of it.
    bool m_holds = false;
    std::vector<float> m_mono;
    std::vector<float> m_resampled;
};
