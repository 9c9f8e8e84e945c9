// A long chat in the real main window (offscreen), on the real clock, as the app comes by one.
//
// Opening: the chat's messages are read from its history file, as when the user opens it again,
// until its newest message is drawn at the foot of the view: a file of 200 messages (the most one
// keeps) beside a file of 20, in turns.
//
// Paging: the fake home base holds 5,000 turns of the chat's history; the screen loads the newest
// 100 as it opens, and then "Earlier…" is pressed 49 times, each page of 100 older turns fetched from
// the base, put in front and drawn before the next press. The page that makes 5,000 messages shown
// (page 50) is set beside the first page pressed for (200 shown) of the same run.
//
// Goals: opening 200 messages at most 1.5 × opening 20; page 50 at most 1.3 × page 1 (medians of
// the paired ratios).
#include "Alternation.h"
#include "BenchScreen.h"

#include "core/ChatHistory.h"
#include "session/ChatHistorySync.h"
#include "session/TranscriptModel.h"
#include "session/TranscriptView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kHistoryTurns = 5000;
constexpr int kPages = kHistoryTurns / ChatHistorySync::kPageSize;
// When the chat's first turn was written, in milliseconds since 1970; a turn a minute after it.
constexpr double kFirstAt = 1'700'000'000'000.0;

QString question(int i)
{
    return QStringLiteral("Question %1: why does the login form show the guest page?").arg(i);
}

QString answer(int i)
{
    return QStringLiteral(
               "## Answer %1\n\nThe session check reads the cookie before the store is ready, so it "
               "falls back to the guest account.\n\n- read `session.cpp`\n- move the check\n\n"
               "```cpp\nif (!store.ready())\n    return wait(store);\n```\n")
        .arg(i);
}

QList<StreamMessage> conversation(int count)
{
    QList<StreamMessage> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        StreamMessage m = StreamMessage::make(i % 2 ? MessageRole::stdout : MessageRole::stdin,
                                              i % 2 ? answer(i) : question(i));
        m.timestamp = QDateTime::fromMSecsSinceEpoch(qint64(kFirstAt) + qint64(i) * 60'000, Qt::UTC);
        out.append(m);
    }
    return out;
}

bench::BenchScreen& screen()
{
    static bench::BenchScreen* shared = new bench::BenchScreen();
    return *shared;
}

int opened = 0;

bool newestDrawn(QListView* list, const TranscriptModel& rows, int count)
{
    const QModelIndex foot = list->indexAt(QPoint(20, list->viewport()->height() - 12));
    return rows.messageCount() == count && foot.isValid() && foot.row() == rows.messageCount() - 1 &&
           list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
}

// Opens a chat whose history file holds count messages and turns the event loop until its newest
// message stands at the foot of the view, drawn. The file is on the disk before the clock starts, as
// one written long ago is: neither its writing nor a copy still waiting for the disk is timed.
double openFromFile(int count)
{
    bench::BenchScreen& s = screen();
    const QString id = QStringLiteral("long%1").arg(opened++);
    saveHistory(conversation(count), bench::BenchScreen::chat(id).chatKey());
    ChatHistory::flush();
    const double ns = bench::timed([&] {
        SessionDetailView* view = s.open(id);
        QListView* list = view->transcript()->list();
        const TranscriptModel& rows = view->model().transcript();
        bench::spinUntil([&] { return newestDrawn(list, rows, count); });
        QCoreApplication::processEvents();
    });
    s.close();
    return ns / 1e6;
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
    bool pathFirst = false;
    for (auto _ : state) {
        double p = 0;
        double f = 0;
        if (pathFirst) {
            p = openFromFile(200);
            f = openFromFile(20);
        } else {
            f = openFromFile(20);
            p = openFromFile(200);
        }
        pathFirst = !pathFirst;
        opening.path.push_back(p);
        opening.floor.push_back(f);
        state.SetIterationTime(p / 1e3);
    }
}

// The base's history of a chat as it answers GET …/history?limit=&before=: the newest turns before
// `before`, oldest first, and whether older ones remain. The answers are made before any is asked
// for, so that the base's own work is no part of a page.
class History
{
public:
    History()
    {
        for (int end = kHistoryTurns; end > 0; end -= ChatHistorySync::kPageSize) {
            const int begin = std::max(0, end - ChatHistorySync::kPageSize);
            QJsonArray turns;
            for (int i = begin; i < end; ++i) {
                turns.append(QJsonObject{
                    {QStringLiteral("role"), i % 2 ? QStringLiteral("stdout") : QStringLiteral("stdin")},
                    {QStringLiteral("text"), i % 2 ? answer(i) : question(i)},
                    {QStringLiteral("at"), atOf(i)}});
            }
            const QJsonObject page{{QStringLiteral("messages"), turns}, {QStringLiteral("more"), begin > 0}};
            m_pages.insert(end == kHistoryTurns ? 0 : qint64(atOf(end)),
                           QJsonDocument(page).toJson(QJsonDocument::Compact));
        }
    }

    FakeReply answerFor(const FakeRequest& request) const
    {
        const QUrlQuery query(QString::fromUtf8(request.query.value_or(QByteArray())));
        const qint64 before = query.queryItemValue(QStringLiteral("before")).toLongLong();
        const auto page = m_pages.constFind(before);
        return page == m_pages.constEnd() ? FakeReply::withStatus(404) : FakeReply::ok(*page);
    }

private:
    static double atOf(int i) { return kFirstAt + double(i) * 60'000; }

    // By the `before` that asks for them; 0 for the newest, asked for without one.
    QHash<qint64, QByteArray> m_pages;
};

const History& history()
{
    static const History shared;
    return shared;
}

// Opens a chat of the base's long history and presses "Earlier…" until all of it is shown; the
// times of the first and the last page.
QPair<double, double> pageThrough()
{
    bench::BenchScreen& s = screen();
    const QString id = QStringLiteral("page%1").arg(opened++);
    s.server.handle("GET", "/sessions/" + id.toUtf8() + "/history",
                    [](const FakeRequest& request, FakeHomeBase::Responder respond) {
                        respond(history().answerFor(request));
                    });
    SessionDetailView* view = s.open(id);
    QListView* list = view->transcript()->list();
    const TranscriptModel& rows = view->model().transcript();
    const ChatHistorySync& sync = view->model().history();
    bench::spinUntil([&] { return newestDrawn(list, rows, ChatHistorySync::kPageSize) && sync.hasMore(); });
    QPushButton* earlier = nullptr;
    for (QPushButton* button : view->transcript()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Earlier…"))
            earlier = button;
    }
    double first = 0;
    double last = 0;
    for (int page = 1; page < kPages && earlier; ++page) {
        // The user stands at the top of what is shown, where the control is.
        list->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        const int shown = rows.messageCount();
        const double ms = bench::timed([&] {
                              earlier->click();
                              bench::spinUntil([&] {
                                  return rows.messageCount() == shown + ChatHistorySync::kPageSize &&
                                         !sync.isLoadingOlder();
                              });
                              QCoreApplication::processEvents();
                          }) /
                          1e6;
        if (page == 1)
            first = ms;
        last = ms;
    }
    if (!earlier || rows.messageCount() != kHistoryTurns)
        std::fprintf(stderr, "paging ended at %d messages of %d\n", rows.messageCount(), kHistoryTurns);
    s.close();
    return {first, last};
}

void BM_EarlierPage(benchmark::State& state)
{
    for (auto _ : state) {
        const auto [first, last] = pageThrough();
        paging.path.push_back(last);
        paging.floor.push_back(first);
        state.SetIterationTime(last / 1e3);
    }
}

void report(const char* name, const Pair& pair, double goal)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < pair.path.size(); ++i)
        ratios.push_back(pair.floor[i] > 0 ? pair.path[i] / pair.floor[i] : 0);
    std::printf("%s: %.2f ms beside %.2f ms\n", name, bench::medianOf(pair.path),
                bench::medianOf(pair.floor));
    bench::check(std::string(name) + " (median of paired ratios)", bench::medianOf(ratios), goal, "x");
}

} // namespace

BENCHMARK(BM_OpenLongChat)->Iterations(6)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarlierPage)->Iterations(5)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    report("opening 200 messages from the history file to the newest drawn / opening 20", opening, 1.5);
    report("pressing \"Earlier…\": page 50 (5,000 shown) / page 1 (200 shown)", paging, 1.3);
    return bench::missedChecks().empty() ? 0 : 1;
}
