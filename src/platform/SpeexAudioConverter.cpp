#include "platform/SpeexAudioConverter.h"

#include <QByteArray>

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One sample of channel c of frame f as a float in [-1, 1).
float sampleAt(const char* frame, int c, AudioFormat::Sample format)
{
    switch (format) {
    case AudioFormat::Sample::uint8:
        return (float(reinterpret_cast<const quint8*>(frame)[c]) - 128.0f) / 128.0f;
    case AudioFormat::Sample::int16: {
        qint16 v;
        std::memcpy(&v, frame + c * 2, 2);
        return float(v) / 32768.0f;
    }
    case AudioFormat::Sample::int32: {
        qint32 v;
        std::memcpy(&v, frame + c * 4, 4);
        return float(double(v) / 2147483648.0);
    }
    case AudioFormat::Sample::float32: {
        float v;
        std::memcpy(&v, frame + c * 4, 4);
        return v;
    }
    case AudioFormat::Sample::unknown:
        break;
    }
    return 0;
}

} // namespace

// speexdsp's "desktop" quality: far below what a voice loses on its way, and still cheap.
constexpr int kQuality = SPEEX_RESAMPLER_QUALITY_DESKTOP;

SpeexAudioConverter::~SpeexAudioConverter()
{
    if (m_resampler)
        speex_resampler_destroy(m_resampler);
}

std::unique_ptr<SpeexAudioConverter> SpeexAudioConverter::create(const AudioFormat& from, int outRate)
{
    if (!from.isValid() || outRate <= 0)
        return nullptr;
    std::unique_ptr<SpeexAudioConverter> c(new SpeexAudioConverter);
    c->m_channels = from.channels;
    c->m_bytesPerFrame = from.bytesPerFrame();
    c->m_sample = from.sample;
    c->m_ratio = double(outRate) / double(from.sampleRate);
    c->m_direct = from.sample == AudioFormat::Sample::float32 && c->m_channels == 1;
    int error = RESAMPLER_ERR_SUCCESS;
    c->m_resampler =
        speex_resampler_init(1, spx_uint32_t(from.sampleRate), spx_uint32_t(outRate), kQuality, &error);
    if (error != RESAMPLER_ERR_SUCCESS || !c->m_resampler)
        return nullptr;
    return c;
}

bool SpeexAudioConverter::convert(const char* data, qsizetype bytes, QByteArray& out)
{
    const qsizetype frames = m_bytesPerFrame > 0 ? bytes / m_bytesPerFrame : 0;
    if (frames <= 0)
        return true;
    m_holds = true;
    const float* input = nullptr;
    if (m_direct) {
        // Float mono is what the resampler reads; only the alignment of the bytes is in doubt.
        if (reinterpret_cast<quintptr>(data) % alignof(float) == 0) {
            input = reinterpret_cast<const float*>(data);
        } else {
            m_mono.resize(size_t(frames));
            std::memcpy(m_mono.data(), data, size_t(frames) * sizeof(float));
            input = m_mono.data();
        }
    } else {
        m_mono.resize(size_t(frames));
        for (qsizetype f = 0; f < frames; ++f) {
            const char* frame = data + f * m_bytesPerFrame;
            float sum = 0;
            for (int c = 0; c < m_channels; ++c)
                sum += sampleAt(frame, c, m_sample);
            m_mono[size_t(f)] = sum / float(m_channels);
        }
        input = m_mono.data();
    }
    return resample(input, size_t(frames), out);
}

void SpeexAudioConverter::flush(QByteArray& out)
{
    // The filter's look-ahead of silence pushes out the last of the audio it still holds.
    if (!m_holds)
        return;
    m_holds = false;
    const std::vector<float> silence(size_t(speex_resampler_get_input_latency(m_resampler)), 0.0f);
    if (!silence.empty())
        resample(silence.data(), silence.size(), out);
}

bool SpeexAudioConverter::resample(const float* input, size_t frames, QByteArray& out)
{
    // Room for all this piece yields: the resampler keeps none of its output back.
    m_resampled.resize(size_t(std::ceil(double(frames) * m_ratio)) + 16);
    size_t done = 0;
    while (done < frames) {
        spx_uint32_t used = spx_uint32_t(frames - done);
        spx_uint32_t made = spx_uint32_t(m_resampled.size());
        const int error =
            speex_resampler_process_float(m_resampler, 0, input + done, &used, m_resampled.data(), &made);
        if (error != RESAMPLER_ERR_SUCCESS)
            return false;
        const qsizetype start = out.size();
        out.resize(start + qsizetype(made * sizeof(qint16)));
        auto* samples = reinterpret_cast<qint16*>(out.data() + start);
        for (spx_uint32_t i = 0; i < made; ++i)
            samples[i] = qint16(std::lrint(std::clamp(m_resampled[i] * 32768.0f, -32768.0f, 32767.0f)));
        done += used;
        if (used == 0 && made == 0)
            break;
    }
    return true;
}
