// The microphone side of a voice call: 60 s of 48 kHz float microphone audio, in the call's taps of
// 2048 frames, resampled to 24 kHz 16-bit mono, Base64-encoded and written as append frames,
// beside bare soxr and Base64 of the same buffers.
#include "Alternation.h"

#include "panes/VoiceUplink.h"
#include "platform/AudioConverter.h"
#include "platform/AudioInput.h"
#include "platform/VoiceDevices.h"

#include <soxr.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr int kRate = 48000;
constexpr int kSeconds = 60;
constexpr int kTap = 2048;

AudioFormat microphone()
{
    return {kRate, 1, AudioFormat::Sample::float32};
}

// Speech-like audio: a few tones that come and go, and a little noise.
const std::vector<AudioChunk>& taps()
{
    static const std::vector<AudioChunk> all = [] {
        std::vector<AudioChunk> out;
        const AudioFormat format = microphone();
        quint32 noise = 12345;
        int at = 0;
        for (int t = 0; t < kRate * kSeconds / kTap; ++t) {
            QByteArray data(kTap * int(sizeof(float)), Qt::Uninitialized);
            for (int i = 0; i < kTap; ++i, ++at) {
                noise = noise * 1664525u + 1013904223u;
                const double s = at / double(kRate);
                const double v =
                    0.3 * std::sin(2 * M_PI * 180 * s) * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * s)) +
                    0.1 * std::sin(2 * M_PI * 1200 * s) + (double(noise >> 8) / (1 << 24) - 0.5) * 0.01;
                const float f = float(v);
                std::memcpy(data.data() + i * int(sizeof(float)), &f, sizeof(float));
            }
            out.push_back(AudioChunk{format, data});
        }
        return out;
    }();
    return all;
}

void BM_VoiceUplink(benchmark::State& state)
{
    const auto& all = taps();
    bench::alternate(
        state, "voice: convert and frame 60 s of microphone", 1.5,
        [&] {
            const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            soxr_t soxr = soxr_create(kRate, 24000, 1, nullptr, &io, &quality, nullptr);
            std::vector<qint16> out(kTap / 2 + 32);
            for (const AudioChunk& chunk : all) {
                size_t used = 0;
                size_t made = 0;
                soxr_process(soxr, reinterpret_cast<const float*>(chunk.data.constData()), kTap, &used,
                             out.data(), out.size(), &made);
                QByteArray b64 =
                    QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(made * 2)).toBase64();
                benchmark::DoNotOptimize(b64);
            }
            soxr_delete(soxr);
        },
        [&] {
            const std::shared_ptr<VoiceUplink> uplink = VoiceUplink::create(
                VoiceDevices::shared().converter(microphone(), VoiceUplink::kWireRate), nullptr, nullptr);
            for (const AudioChunk& chunk : all) {
                QString frame = uplink->frameOf(chunk);
                benchmark::DoNotOptimize(frame);
            }
        });
}
} // namespace

BENCHMARK(BM_VoiceUplink)->Iterations(10)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The audio is made, and the audio module loaded, before any timing.
    taps();
    VoiceDevices::shared();
    return bench::run(argc, argv);
}
