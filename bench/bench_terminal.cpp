// A shell's output as the terminal pane takes it in: 64 MiB of recorded output (a real session's
// bytes, colours and all, repeated) in 16 KiB "out" frames, each decoded from its JSON text, fed
// to the TerminalEngine and its damage collected as the view does before painting. Beside it, in
// the same run and alternating with it, the floor: the same bytes written straight into a bare
// libvterm screen. Prints the medians of both and their ratio; the pane should stay within 1.5 x
// of the bare library.
#include "panes/TerminalFrame.h"
#include "platform/TerminalEngine.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype kTotalBytes = 64LL * 1024 * 1024;
constexpr qsizetype kFrameBytes = 16 * 1024;
constexpr int kRows = 40;
constexpr int kCols = 120;

struct Input
{
    // The output cut into frames at character boundaries, and the same frames as the home base
    // sends them.
    std::vector<QByteArray> chunks;
    std::vector<QString> frames;
};

const Input& input()
{
    static const Input all = [] {
        QFile file(QStringLiteral(DUNMERE_BENCH_DATA "/shell-output.txt"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("bench_terminal: the recorded output is missing");
        const QByteArray sample = file.readAll();
        QByteArray bytes;
        bytes.reserve(kTotalBytes + sample.size());
        while (bytes.size() < kTotalBytes)
            bytes += sample;
        bytes.truncate(kTotalBytes);
        Input in;
        for (qsizetype at = 0; at < bytes.size();) {
            qsizetype end = std::min(at + kFrameBytes, bytes.size());
            // Frames carry text: never cut inside a UTF-8 sequence.
            while (end < bytes.size() && (quint8(bytes[end]) & 0xc0) == 0x80)
                --end;
            const QByteArray chunk = bytes.mid(at, end - at);
            in.chunks.push_back(chunk);
            in.frames.push_back(QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("out")},
                                          {QStringLiteral("data"), QString::fromUtf8(chunk)}})
                    .toJson(QJsonDocument::Compact)));
            at = end;
        }
        return in;
    }();
    return all;
}

double floorRun(const Input& in)
{
    const auto start = std::chrono::steady_clock::now();
    VTerm* vt = vterm_new(kRows, kCols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (const QByteArray& chunk : in.chunks)
        vterm_input_write(vt, chunk.constData(), size_t(chunk.size()));
    vterm_free(vt);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double paneRun(const Input& in)
{
    const auto start = std::chrono::steady_clock::now();
    TerminalEngine engine(kRows, kCols);
    qint64 damagedCells = 0;
    int scrolled = 0;
    // What the view does when told of a change.
    QObject::connect(&engine, &TerminalEngine::changed, &engine, [&] {
        const QRect damage = engine.takeDamage();
        damagedCells += qint64(damage.width()) * damage.height();
        scrolled += engine.takeScrolledLines();
    });
    for (const QString& text : in.frames) {
        const std::optional<TerminalFrame> frame = TerminalFrame::decode(text);
        if (frame && frame->data)
            engine.write(*frame->data);
    }
    benchmark::DoNotOptimize(damagedCells);
    benchmark::DoNotOptimize(scrolled);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_TerminalOutput(benchmark::State& state)
{
    const Input& in = input();
    std::vector<double> floors;
    std::vector<double> panes;
    for (auto _ : state) {
        floors.push_back(floorRun(in));
        const double pane = paneRun(in);
        panes.push_back(pane);
        state.SetIterationTime(pane / 1000.0);
    }
    const double floorMs = median(floors);
    const double paneMs = median(panes);
    state.counters["pane_ms"] = paneMs;
    state.counters["bare_ms"] = floorMs;
    state.counters["vs_bare"] = paneMs / floorMs;
    std::printf("terminal output, 64 MiB in 16 KiB frames: pane %.0f ms, bare libvterm %.0f ms, ratio %.2f "
                "(goal: at most 1.5)\n",
                paneMs, floorMs, paneMs / floorMs);
}

} // namespace

BENCHMARK(BM_TerminalOutput)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The frames are made before any timing.
    input();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
