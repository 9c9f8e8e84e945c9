// A shell's output as the terminal pane takes it in: 64 MiB of recorded output (a real session's
// bytes, colours and all, repeated) in 16 KiB "out" frames, each decoded from its JSON text, fed
// to the TerminalEngine and its damage collected as the view does before painting. Beside it, in
// the same run and alternating with it, the floor: the same bytes written straight into a bare
// libvterm screen. The pane should stay within 1.5 x of the bare library; what it pays beyond it is
// mostly the scrollback (the library's own copy of each line leaving the screen, and ours).
#include "Alternation.h"
#include "panes/TerminalFrame.h"
#include "platform/TerminalEngine.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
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

// The floor: the same bytes straight into a bare libvterm screen.
void floorRun(const Input& in)
{
    VTerm* vt = vterm_new(kRows, kCols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (const QByteArray& chunk : in.chunks)
        vterm_input_write(vt, chunk.constData(), size_t(chunk.size()));
    vterm_free(vt);
}

// The pane: each frame decoded as the link decodes it, written into the engine, and the damage
// collected as the view collects it when told of a change.
void paneRun(const Input& in)
{
    TerminalEngine engine(kRows, kCols);
    qint64 damagedCells = 0;
    int scrolled = 0;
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
}

void BM_TerminalOutput(benchmark::State& state)
{
    const Input& in = input();
    bench::alternate(
        state, "terminal: 64 MiB of shell output in 16 KiB frames", 1.5, [&] { floorRun(in); },
        [&] { paneRun(in); });
}

} // namespace

BENCHMARK(BM_TerminalOutput)->Iterations(3)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The frames are made before any timing.
    input();
    return bench::run(argc, argv);
}
