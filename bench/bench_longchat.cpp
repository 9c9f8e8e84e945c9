// A long chat in the real main window (offscreen): opened to its first painted frame with its newest
// message in view, 5,000 messages beside 50; and a page of 100 older messages put in front, as
// "Earlier…" does, at the 50th page (4,900 messages shown) beside the first (100 shown). Path and
// floor run in turns; the ratio is the median of the paired ratios.
//
// Goals: opening 5,000 messages at most 1.5 × opening 50; page 50 at most 1.3 × page 1.
#include "Alternation.h"
#include "BenchScreen.h"

#include "session/TranscriptModel.h"
#include "session/TranscriptView.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

QList<StreamMessage> conversation(int count, int from = 0)
{
    QList<StreamMessage> out;
    out.reserve(count);
    for (int i = from; i < from + count; ++i) {
        if (i % 2 == 0) {
            out.append(StreamMessage::make(MessageRole::stdin, QStringLiteral("Question %1: why does the login "
                                                                              "form show the guest page?")
                                                                   .arg(i)));
        } else {
            out.append(StreamMessage::make(
                MessageRole::stdout,
                QStringLiteral("## Answer %1\n\nThe session check reads the cookie before the store is ready, so "
                               "it falls back to the guest account.\n\n- read `session.cpp`\n- move the check\n\n"
                               "```cpp\nif (!store.ready())\n    return wait(store);\n```\n")
                    .arg(i)));
        }
    }
    return out;
}

bench::BenchScreen& screen()
{
    static bench::BenchScreen* shared = new bench::BenchScreen();
    return *shared;
}

int opened = 0;

// Opens a chat of count messages and turns the event loop until its newest message stands at the
// foot of the view, drawn.
void openAtNewest(const QList<StreamMessage>& messages)
{
    bench::BenchScreen& s = screen();
    SessionDetailView* view = s.open(QStringLiteral("long%1").arg(opened++), messages);
    QListView* list = view->transcript()->list();
    TranscriptModel& rows = view->model().transcript();
    bench::spinUntil([&] {
        const QModelIndex foot = list->indexAt(QPoint(20, list->viewport()->height() - 12));
        return foot.isValid() && foot.row() == rows.messageCount() - 1 &&
               list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
    });
    QCoreApplication::processEvents();
}

struct Pair
{
    std::vector<double> path;
    std::vector<double> floor;
};
Pair opening;
Pair paging;

void BM_OpenLongChat(benchmark::State& state)
{
    const QList<StreamMessage> small = conversation(50);
    const QList<StreamMessage> large = conversation(5000);
    bool pathFirst = false;
    for (auto _ : state) {
        double p = 0;
        double f = 0;
        const auto path = [&] { openAtNewest(large); };
        const auto floor = [&] { openAtNewest(small); };
        if (pathFirst) {
            p = bench::timed(path);
            screen().close();
            f = bench::timed(floor);
        } else {
            f = bench::timed(floor);
            screen().close();
            p = bench::timed(path);
        }
        screen().close();
        pathFirst = !pathFirst;
        opening.path.push_back(p / 1e6);
        opening.floor.push_back(f / 1e6);
        state.SetIterationTime(p / 1e9);
    }
}

// Puts a page of 100 older messages in front of a chat that shows shown messages, the view standing
// at its top as after pressing "Earlier…", and turns the event loop until they are drawn.
double pageIn(int shown)
{
    bench::BenchScreen& s = screen();
    SessionDetailView* view = s.open(QStringLiteral("page%1").arg(opened++), conversation(shown, 100));
    QListView* list = view->transcript()->list();
    TranscriptModel& rows = view->model().transcript();
    bench::spinUntil([&] { return rows.messageCount() == shown; });
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    list->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const QList<StreamMessage> page = conversation(100);
    const double ns = bench::timed([&] {
        view->model().chat().update([&](Session& c) { c.messages = page + c.messages; });
        bench::spinUntil([&] { return rows.messageCount() == shown + 100; });
        QCoreApplication::processEvents();
    });
    s.close();
    return ns / 1e6;
}

void BM_EarlierPage(benchmark::State& state)
{
    bool pathFirst = false;
    for (auto _ : state) {
        double p = 0;
        double f = 0;
        if (pathFirst) {
            p = pageIn(4900);
            f = pageIn(100);
        } else {
            f = pageIn(100);
            p = pageIn(4900);
        }
        pathFirst = !pathFirst;
        paging.path.push_back(p);
        paging.floor.push_back(f);
        state.SetIterationTime(p / 1e3);
    }
}

void report(const char* name, const Pair& pair, double goal)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < pair.path.size(); ++i)
        ratios.push_back(pair.floor[i] > 0 ? pair.path[i] / pair.floor[i] : 0);
    std::printf("%s: %.2f ms beside %.2f ms\n", name, bench::medianOf(pair.path), bench::medianOf(pair.floor));
    bench::check(std::string(name) + " (median of paired ratios)", bench::medianOf(ratios), goal, "x");
}

} // namespace

BENCHMARK(BM_OpenLongChat)->Iterations(5)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarlierPage)->Iterations(6)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    report("opening 5,000 messages to the newest drawn / opening 50", opening, 1.5);
    report("an older page put in front at page 50 / at page 1", paging, 1.3);
    return bench::missedChecks().empty() ? 0 : 1;
}
