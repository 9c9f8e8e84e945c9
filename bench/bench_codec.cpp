// Decoding stdout stream events through the codec, beside a bare JSON parse of the same frames.
// A reply streams as a stdout event carrying the whole text so far, so long frames are the norm.
#include "Alternation.h"

#include "core/StreamEvent.h"

#include <QJsonDocument>

#include <vector>

namespace {
constexpr int kFrames = 500;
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

// Each iteration decodes 500 frames of 20 KiB (10 MB) each way.
void BM_CodecDecode(benchmark::State& state)
{
    const auto& all = frames();
    bench::alternate(
        state, "codec: decode 500 stdout frames of 20 KiB", 1.3,
        [&] {
            for (const QByteArray& f : all) {
                auto doc = QJsonDocument::fromJson(f);
                benchmark::DoNotOptimize(doc);
            }
        },
        [&] {
            for (const QByteArray& f : all) {
                auto e = StreamEvent::decode(f);
                benchmark::DoNotOptimize(e);
            }
        });
}
} // namespace

BENCHMARK(BM_CodecDecode)->Iterations(20)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The frames are made before any timing, so neither side pays for the heap they leave behind.
    frames();
    return bench::run(argc, argv);
}
