// A long reply streaming into the real main window (offscreen) from the fake home base: each stdout
// frame carries the whole reply so far, as the home base sends it, and grows it by 200 bytes. Each
// frame is timed from its send until the window has taken it in and drawn it. Beside it, frame by
// frame and in turns, the floor: the same 200 bytes appended to a QTextDocument shown in a QTextEdit
// as large as the transcript, and drawn. Beside both, the wire: the same frame sent by the home base
// and taken in by a bare web socket, decoded to text and nothing more; no client of these frames can
// take one in for less, and it grows with the reply.
//
// Goals: the last 100 frames of a 200 KB reply cost at most 1.5 × the first 100 (the median of each);
// a frame costs at most 3 × the floor (the median of the paired ratios of the last 100 frames); the
// process grows by at most 32 MB over the whole reply. Replies of 2 and 20 KB show the growth.
#include "Alternation.h"
#include "BenchScreen.h"
#include "support/LongReply.h"

#include "session/ChatStream.h"
#include "session/TranscriptModel.h"
#include "session/TranscriptView.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QTextCursor>
#include <QTextEdit>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kFrameBytes = 200;
const QString kAsk = QStringLiteral("write the report on the login bug");

struct Run
{
    std::vector<double> pathMs;
    std::vector<double> floorMs;
    std::vector<double> wireMs;
    double rssBefore = 0;
    double rssEnd = 0;
    double rssAfter = 0;
};

std::map<int, std::vector<Run>>& runs()
{
    static std::map<int, std::vector<Run>> all;
    return all;
}

bench::BenchScreen& screen()
{
    static bench::BenchScreen* shared = new bench::BenchScreen();
    return *shared;
}

Run streamOnce(int kilobytes, int repetition)
{
    Run run;
    bench::BenchScreen& s = screen();
    const QString id = QStringLiteral("r%1-%2").arg(kilobytes).arg(repetition);
    const QByteArray path = "/sessions/" + id.toUtf8();
    SessionDetailView* view = s.open(id, {StreamMessage::make(MessageRole::stdin, kAsk)});
    s.server.setEcho(path, false);
    bench::spinUntil([&] { return s.server.sockets(path).size() == 1; });
    QListView* list = view->transcript()->list();
    TranscriptModel& rows = view->model().transcript();

    // As large as the transcript the reply is shown in. Not its list's viewport: while the chat is
    // short, the list sits at the foot of the transcript only as tall as its rows.
    QTextEdit floor;
    floor.resize(view->transcript()->size());
    floor.show();
    QTextCursor end(floor.document());
    QCoreApplication::processEvents();

    // A bare socket on a path of its own, which the home base sends the same frames to.
    const QByteArray wirePath = path + "-wire";
    QWebSocket wire;
    int wireFrames = 0;
    QObject::connect(&wire, &QWebSocket::textMessageReceived,
                     [&wireFrames](const QString&) { ++wireFrames; });
    wire.open(
        QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(s.server.port()).arg(QString::fromUtf8(wirePath))));
    bench::spinUntil([&] { return s.server.sockets(wirePath).size() == 1; });

    const QString reply = longReply(qsizetype(kilobytes) * 1024);
    std::vector<QString> frames;
    for (qsizetype at = kFrameBytes; at < reply.size() + kFrameBytes; at += kFrameBytes) {
        const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("stdout")},
                                {QStringLiteral("sessionId"), id},
                                {QStringLiteral("text"), QString(kAsk + u'\n' + reply.left(at))}};
        frames.push_back(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
    run.rssBefore = bench::residentMb();
    const auto lastId = [&rows] { return rows.messageCount() ? rows.message(rows.messageCount() - 1)->id : QUuid(); };
    for (size_t k = 0; k < frames.size(); ++k) {
        const auto streamed = [&] {
            const QUuid before = lastId();
            s.server.sendText(path, frames[k]);
            bench::spinUntil([&] { return lastId() != before; });
            QCoreApplication::processEvents();
        };
        const auto appended = [&] {
            end.movePosition(QTextCursor::End);
            end.insertText(reply.mid(qsizetype(k) * kFrameBytes, kFrameBytes));
            QCoreApplication::processEvents();
        };
        const auto wired = [&] {
            const int before = wireFrames;
            s.server.sendText(wirePath, frames[k]);
            bench::spinUntil([&] { return wireFrames != before; });
        };
        // The three in turns, each first in one frame of three.
        double p = 0;
        double f = 0;
        double w = 0;
        for (size_t i = 0; i < 3; ++i) {
            switch ((k + i) % 3) {
            case 0:
                p = bench::timed(streamed);
                break;
            case 1:
                f = bench::timed(appended);
                break;
            default:
                w = bench::timed(wired);
                break;
            }
        }
        run.pathMs.push_back(p / 1e6);
        run.floorMs.push_back(f / 1e6);
        run.wireMs.push_back(w / 1e6);
    }
    run.rssEnd = bench::residentMb();
    // The turn ends; the reply stays on screen as one finished bubble.
    s.server.sendText(path, QStringLiteral(R"({"type":"status","sessionId":"%1","state":"connected","detail":"idle"})")
                                .arg(id));
    bench::spinUntil([&] { return !view->model().stream().isTurnBusy(); }, std::chrono::milliseconds(500));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    run.rssAfter = bench::residentMb();
    if (rows.messageCount() != 2)
        std::fprintf(stderr, "the reply did not land as one message\n");
    floor.hide();
    wire.close();
    s.close();
    return run;
}

void BM_Stream(benchmark::State& state)
{
    const int kilobytes = int(state.range(0));
    for (auto _ : state) {
        const Run run = streamOnce(kilobytes, int(runs()[kilobytes].size()));
        double total = 0;
        for (double ms : run.pathMs)
            total += ms;
        state.SetIterationTime(total / 1e3);
        state.counters["frames"] = double(run.pathMs.size());
        runs()[kilobytes].push_back(run);
    }
}

double median(std::vector<double> values)
{
    return bench::medianOf(std::move(values));
}

std::vector<double> slice(const std::vector<double>& all, bool last)
{
    const size_t n = std::min<size_t>(100, all.size());
    return last ? std::vector<double>(all.end() - long(n), all.end()) : std::vector<double>(all.begin(), all.begin() + long(n));
}

} // namespace

BENCHMARK(BM_Stream)->Arg(2)->Arg(20)->Arg(200)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-34s %9s %9s %9s %9s %9s %8s %8s %8s %8s\n", "reply (medians of 3 runs, wall)", "first ms",
                "last ms", "floor ms", "wire ms", "growth", "ratio", "wire/fl", "rss +MB", "after");
    for (const auto& [kilobytes, all] : runs()) {
        std::vector<double> first, last, floorLast, wireLast, ratios, wireRatios, growth, rss, after;
        for (const Run& run : all) {
            const std::vector<double> f = slice(run.pathMs, false);
            const std::vector<double> l = slice(run.pathMs, true);
            const std::vector<double> fl = slice(run.floorMs, true);
            const std::vector<double> wl = slice(run.wireMs, true);
            std::vector<double> paired;
            std::vector<double> wirePaired;
            for (size_t i = 0; i < l.size(); ++i) {
                paired.push_back(fl[i] > 0 ? l[i] / fl[i] : 0);
                wirePaired.push_back(fl[i] > 0 ? wl[i] / fl[i] : 0);
            }
            first.push_back(median(f));
            last.push_back(median(l));
            floorLast.push_back(median(fl));
            wireLast.push_back(median(wl));
            ratios.push_back(median(paired));
            wireRatios.push_back(median(wirePaired));
            growth.push_back(median(l) / std::max(1e-9, median(f)));
            rss.push_back(run.rssEnd - run.rssBefore);
            after.push_back(run.rssAfter - run.rssBefore);
        }
        std::printf("%-34s %9.3f %9.3f %9.3f %9.3f %8.2fx %7.2fx %7.2fx %8.1f %8.1f\n",
                    (std::to_string(kilobytes) + " KB in " + std::to_string(all.front().pathMs.size()) + " frames")
                        .c_str(),
                    median(first), median(last), median(floorLast), median(wireLast), median(growth),
                    median(ratios), median(wireRatios), median(rss), median(after));
        if (kilobytes == 200) {
            bench::check("200 KB: last 100 frames / first 100 frames (medians)", median(growth), 1.5, "x");
            bench::check("200 KB: a frame / the same 200 bytes appended to a QTextEdit (median of paired ratios, "
                         "last 100 frames)",
                         median(ratios), 3.0, "x");
            bench::check("200 KB: RSS growth over the reply", median(rss), 32.0, "MB");
        }
    }
    return bench::missedChecks().empty() ? 0 : 1;
}
