// Decoding stdout stream events through the codec, beside a bare JSON parse of the same frames.
// A reply streams as a stdout event carrying the whole text so far, so long frames are the norm.
#include "core/StreamEvent.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr int kFrames = 10'000;
constexpr int kFrameBytes = 20 * 1024;

const std::vector<QByteArray>& frames()
{
    static const std::vector<QByteArray> all = [] {
        std::vector<QByteArray> out;
        out.reserve(kFrames);
        // Prose with some markup, quotes and line breaks, as agent replies look.
        const QString chunk =
            QStringLiteral("Here is the plan:\n- read `main.cpp`\n- fix the \"parser\" bug\n"
                           "Then run the tests. ");
        for (int i = 0; i < kFrames; ++i) {
            QString text = QStringLiteral("Reply %1. ").arg(i);
            while (text.size() < kFrameBytes)
                text += chunk;
            text.truncate(kFrameBytes);
            out.push_back(StreamEvent::makeStdout(QStringLiteral("session-%1").arg(i % 7), text).encode());
        }
        return out;
    }();
    return all;
}

void BM_CodecDecode(benchmark::State& state)
{
    const auto& all = frames();
    for (auto _ : state) {
        for (const QByteArray& f : all) {
            auto e = StreamEvent::decode(f);
            benchmark::DoNotOptimize(e);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_BareParse(benchmark::State& state)
{
    const auto& all = frames();
    for (auto _ : state) {
        for (const QByteArray& f : all) {
            auto doc = QJsonDocument::fromJson(f);
            benchmark::DoNotOptimize(doc);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
} // namespace

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecDecode)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The 200 MB of frames are made before any timing, so neither benchmark pays for the heap
    // they leave behind. Compare with --benchmark_enable_random_interleaving=true on a busy machine.
    frames();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
