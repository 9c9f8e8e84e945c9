#include "platform/SoxrAudioConverter.h"

#include <QByteArray>

#include <soxr.h>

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

SoxrAudioConverter::~SoxrAudioConverter()
{
    if (m_soxr)
        soxr_delete(m_soxr);
}

std::unique_ptr<SoxrAudioConverter> SoxrAudioConverter::create(const AudioFormat& from, int outRate)
{
    if (!from.isValid() || outRate <= 0)
        return nullptr;
    std::unique_ptr<SoxrAudioConverter> c(new SoxrAudioConverter);
    c->m_channels = from.channels;
    c->m_bytesPerFrame = from.bytesPerFrame();
    c->m_sample = from.sample;
    c->m_ratio = double(outRate) / double(from.sampleRate);
    c->m_direct = from.sample == AudioFormat::Sample::float32 && c->m_channels == 1;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    c->m_soxr = soxr_create(from.sampleRate, outRate, 1, &error, &io, &quality, nullptr);
    if (error || !c->m_soxr)
        return nullptr;
    return c;
}

bool SoxrAudioConverter::convert(const char* data, qsizetype bytes, QByteArray& out)
{
    const qsizetype frames = m_bytesPerFrame > 0 ? bytes / m_bytesPerFrame : 0;
    if (frames <= 0)
        return true;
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
    // Room for what this piece yields plus what the filter still held from the last one.
    const size_t room = size_t(double(frames) * m_ratio) + 32;
    size_t done = 0;
    while (done < size_t(frames)) {
        const qsizetype start = out.size();
        out.resize(start + qsizetype(room * sizeof(qint16)));
        size_t used = 0;
        size_t made = 0;
        const soxr_error_t error =
            soxr_process(m_soxr, input + done, size_t(frames) - done, &used, out.data() + start, room, &made);
        out.resize(start + qsizetype(made * sizeof(qint16)));
        if (error)
            return false;
        done += used;
        if (used == 0 && made == 0)
            break;
    }
    return true;
}
