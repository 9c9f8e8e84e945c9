// The microphone side of a voice call: 60 s of 48 kHz float microphone audio, in the call's taps of
// 2048 frames, resampled to 24 kHz 16-bit mono, Base64-encoded and written as append frames,
// beside speexdsp's bare resampler and Base64 of the same buffers. Then how long the audio of a tap waits,
// once its tap is complete, until it leaves in an uplink frame: what the uplink still holds of it after the
// frame (the resampler's and echo canceller's hold-back, the filter's own delay included) plus the time the
// tap took to convert.
#include "Alternation.h"

#include "panes/VoiceUplink.h"
#include "platform/AudioConverter.h"
#include "platform/AudioInput.h"
#include "platform/EchoCanceller.h"
#include "platform/VoiceDevices.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kRate = 48000;
constexpr int kSeconds = 60;
constexpr int kTap = 2048;
constexpr int kWireRate = VoiceUplink::kWireRate;
// Samples of one tap at the wire rate.
constexpr int kTapOut = kTap * kWireRate / kRate;
constexpr double kWaitGoalMs = 5;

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
            SpeexResamplerState* resampler =
                speex_resampler_init(1, kRate, kWireRate, SPEEX_RESAMPLER_QUALITY_DESKTOP, nullptr);
            std::vector<float> resampled(kTapOut + 16);
            std::vector<qint16> out(kTapOut + 16);
            for (const AudioChunk& chunk : all) {
                spx_uint32_t used = kTap;
                spx_uint32_t made = spx_uint32_t(resampled.size());
                speex_resampler_process_float(resampler, 0,
                                              reinterpret_cast<const float*>(chunk.data.constData()), &used,
                                              resampled.data(), &made);
                for (spx_uint32_t i = 0; i < made; ++i)
                    out[i] = qint16(std::lrint(std::clamp(resampled[i] * 32768.0f, -32768.0f, 32767.0f)));
                QByteArray b64 =
                    QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(made * 2)).toBase64();
                benchmark::DoNotOptimize(b64);
            }
            speex_resampler_destroy(resampler);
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
// The samples of an append frame.
qsizetype samplesIn(const QString& frame)
{
    const qsizetype start = frame.indexOf(QLatin1String(R"("audio":")"));
    if (start < 0)
        return 0;
    const qsizetype from = start + 9;
    const qsizetype to = frame.indexOf(QLatin1Char('"'), from);
    return QByteArray::fromBase64(frame.mid(from, to - from).toLatin1()).size() / 2;
}

QByteArray samplesOf(const QString& frame)
{
    const qsizetype from = frame.indexOf(QLatin1String(R"("audio":")")) + 9;
    return QByteArray::fromBase64(frame.mid(from, frame.indexOf(QLatin1Char('"'), from) - from).toLatin1());
}

// The resampler's own delay in wire samples: where a click at a known place of the first tap comes
// out of the uplink.
double filterDelay()
{
    const std::shared_ptr<VoiceUplink> uplink =
        VoiceUplink::create(VoiceDevices::shared().converter(microphone(), kWireRate), nullptr, nullptr);
    constexpr int kClick = 1000;
    QByteArray out;
    for (int t = 0; t < 3; ++t) {
        std::vector<float> tap(kTap, 0.0f);
        if (t == 0)
            tap[kClick] = 0.9f;
        const QString frame =
            uplink->frameOf(AudioChunk{microphone(), QByteArray(reinterpret_cast<const char*>(tap.data()),
                                                                kTap * qsizetype(sizeof(float)))});
        out += samplesOf(frame);
    }
    qsizetype peak = 0;
    for (qsizetype i = 0; i < out.size() / 2; ++i) {
        if (std::abs(reinterpret_cast<const qint16*>(out.constData())[i]) >
            std::abs(reinterpret_cast<const qint16*>(out.constData())[peak]))
            peak = i;
    }
    return double(peak) - kClick * double(kWireRate) / kRate;
}

struct Wait
{
    // Of the tap's audio, what is still inside the uplink once its frame left, at the worst tap.
    double heldMs = 0;
    // The time a tap takes to convert, median over the taps (its worst is the machine's, not ours).
    double convertMs = 0;
    double totalMs() const { return heldMs + convertMs; }
};

// Every tap of the 60 s through a call's uplink, echo canceller included.
Wait tapWait()
{
    const double delay = filterDelay();
    const std::shared_ptr<VoiceUplink> uplink =
        VoiceUplink::create(VoiceDevices::shared().converter(microphone(), kWireRate), nullptr,
                            VoiceDevices::shared().voiceProcessing(kWireRate));
    std::vector<double> convertMs;
    double heldMs = 0;
    qsizetype sent = 0;
    qsizetype given = 0;
    for (const AudioChunk& chunk : taps()) {
        QString frame;
        convertMs.push_back(bench::timed([&] { frame = uplink->frameOf(chunk); }) / 1e6);
        given += kTapOut;
        sent += samplesIn(frame);
        heldMs = std::max(heldMs, (double(given - sent) + delay) * 1000.0 / kWireRate);
    }
    return {heldMs, bench::medianOf(convertMs)};
}

} // namespace

BENCHMARK(BM_VoiceUplink)->Iterations(10)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The audio is made, and the audio module loaded, before any timing.
    taps();
    VoiceDevices::shared();
    const Wait wait = tapWait();
    std::printf(
        "voice: of a 48 kHz tap's audio %.2f ms stays in the uplink after its frame, the tap converts "
        "in %.2f ms\n",
        wait.heldMs, wait.convertMs);
    bench::check("voice: audio waits after its tap until it leaves", wait.totalMs(), kWaitGoalMs, "ms");
    return bench::run(argc, argv);
}
