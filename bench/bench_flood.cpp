// A flood of stdout frames into an open chat of the real main window (offscreen): a home base on a
// thread of its own (the fake home base of the tests, over loopback) sends 2,000 frames a second for
// 10 s, each the whole reply so far and 10 characters longer than the one before, on its own clock
// whatever the window does. Two figures, as a user meets them:
//
//   - the longest stall: the longest gap between two turns of the window's event loop from the
//     first frame until the last one is shown (a timer asks for a turn every millisecond);
//   - how far behind: from the base's sending its last frame until the window shows it.
//
// Beside it, in turns, the floor: the same flood into a bare web socket whose newest frame is read
// with QJsonDocument once a turn and its new characters appended to a QTextEdit as large as the
// transcript. Goals: the longest stall at most 50 ms and the reply at most 0.5 s behind, each the
// median of three runs; the stalls' paired ratio path / floor is printed beside them.
//
// Beside them, the window thread's page faults through the flood: memory it touched for the first
// time, which a process's first flood meets where later ones reuse what the first one freed.
//
// Then the same flood while the base pushes its Mission Control feed 50 times a second (a feed of
// 200 mail and text rows, each push a little different) to a second main window that shows Mission
// Control, on the same event loop: what a user meets with the chat in one window and Mission Control
// in another. Its floor also reads each push with QJsonDocument on a bare socket. Same goals.
#include "EscapedReply.h"
#include "Alternation.h"
#include "BenchScreen.h"
#include "MissionBenchFeed.h"
#include "support/LongReply.h"

#include "core/WebSocketClient.h"
#include "mission/MissionControlView.h"
#include "session/ChatStream.h"
#include "session/TranscriptModel.h"
#include "session/TranscriptView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFramesPerSecond = 2000;
constexpr int kSeconds = 10;
constexpr int kGrowth = 10;
constexpr double kStallGoalMs = 50;
constexpr double kBehindGoalMs = 500;
constexpr int kFeedsPerSecond = 50;
constexpr int kFeedRows = 200;
// Pushes told apart by their revision, taken in turn.
constexpr int kFeedRevisions = 64;
const QString kAsk = QStringLiteral("write the report on the login bug");

using Clock = std::chrono::steady_clock;

// Page faults of the calling thread so far.
long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The home base on its own thread, sending frames on its own clock.
class FloodBase
{
public:
    FloodBase()
    {
        m_thread.start();
        m_home = new QObject();
        m_home->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_home,
            [this] {
                m_base = new FakeHomeBase(m_home);
                m_port = m_base->port();
                const FakeHomeBase::SocketHandler keep = [this](QWebSocket* ws,
                                                                const FakeRequest& handshake) {
                    m_sockets.insert(handshake.path, ws);
                    ++m_opened;
                };
                m_base->handleSocket("/sessions/*", keep);
                m_base->handleSocket("/floor/*", keep);
                // Mission Control: offered once switched on, its feed loaded by a poll and pushed
                // on the sockets that listen.
                m_base->handle("GET", "/about", [this](const FakeRequest&, FakeHomeBase::Responder respond) {
                    respond(FakeReply::ok(QByteArray(R"({"name":"Studio","features":{"mission":)") +
                                          (m_missionOffered ? "true" : "false") +
                                          R"(,"grok":false,"browser":false,"usage":false},"models":[]})"));
                });
                m_base->reply("GET", "/mission", FakeReply::ok(MissionBenchFeed::feed(kFeedRows)));
                const FakeHomeBase::SocketHandler listen = [this](QWebSocket* ws,
                                                                  const FakeRequest& handshake) {
                    const QByteArray path = handshake.path.split('?').first();
                    m_feedSockets[path].append(ws);
                    ++m_feedListeners;
                };
                m_base->handleSocket("/mission", listen);
                m_base->handleSocket("/floorfeed", listen);
            },
            Qt::BlockingQueuedConnection);
    }

    ~FloodBase()
    {
        QMetaObject::invokeMethod(
            m_home, [this] { delete m_home; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    int opened() const { return m_opened; }
    void offerMission() { m_missionOffered = true; }
    int feedListeners() const { return m_feedListeners; }

    // Pushes the Mission Control feed kFeedsPerSecond times a second to every socket listening on
    // path, on the base's own clock, until stopFeed(); returns at once.
    void startFeed(const QByteArray& path)
    {
        m_feedsSent = 0;
        QMetaObject::invokeMethod(m_home, [this, path] {
            if (m_feeds.isEmpty()) {
                for (int r = 1; r <= kFeedRevisions; ++r)
                    m_feeds.append(QStringLiteral(R"({"type":"mission","data":)") +
                                   QString::fromUtf8(MissionBenchFeed::feed(kFeedRows, r)) + u'}');
            }
            m_feedTimer = new QTimer(m_home);
            m_feedTimer->setTimerType(Qt::PreciseTimer);
            m_feedTimer->setInterval(1);
            auto* clock = new QElapsedTimer();
            clock->start();
            QObject::connect(m_feedTimer, &QTimer::timeout, m_home, [this, path, clock] {
                const int due = int(clock->nsecsElapsed() * kFeedsPerSecond / 1'000'000'000);
                while (m_feedsSent < due) {
                    const QString& frame = m_feeds[m_feedsSent % m_feeds.size()];
                    for (const QPointer<QWebSocket>& ws : std::as_const(m_feedSockets[path])) {
                        if (ws) {
                            ws->sendTextMessage(frame);
                            ws->flush();
                        }
                    }
                    ++m_feedsSent;
                }
            });
            QObject::connect(m_feedTimer, &QObject::destroyed, m_home, [clock] { delete clock; });
            m_feedTimer->start();
        });
    }

    void stopFeed()
    {
        QMetaObject::invokeMethod(
            m_home,
            [this] {
                delete m_feedTimer;
                m_feedTimer = nullptr;
            },
            Qt::BlockingQueuedConnection);
    }
    int feedsSent() const { return m_feedsSent; }

    // Starts sending the frames of reply to the socket on path; returns at once.
    void flood(const QByteArray& path, const QString& sessionId, const EscapedReply* reply, int frames)
    {
        m_done = false;
        m_sent = 0;
        QMetaObject::invokeMethod(m_home, [this, path, sessionId, reply, frames] {
            const QString head =
                QStringLiteral(R"({"type":"stdout","sessionId":"%1","text":")").arg(sessionId);
            const QString tail = QStringLiteral("\"}");
            auto* timer = new QTimer(m_home);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(1);
            auto* clock = new QElapsedTimer();
            clock->start();
            QObject::connect(timer, &QTimer::timeout, m_home, [=, this] {
                const QPointer<QWebSocket> ws = m_sockets.value(path);
                const int due =
                    std::min<int>(frames, int(clock->nsecsElapsed() * kFramesPerSecond / 1'000'000'000));
                while (ws && m_sent < due) {
                    const int k = m_sent + 1;
                    const qsizetype chars =
                        std::min<qsizetype>(qsizetype(k) * kGrowth, qsizetype(reply->ends.size()) - 1);
                    ws->sendTextMessage(head + QStringView(reply->text).first(reply->ends[size_t(chars)]) +
                                        tail);
                    // On the wire now, as far as the window's side takes it: what stays in the
                    // socket's buffer is what the window has not read.
                    ws->flush();
                    ++m_sent;
                }
                if (m_sent >= frames || !ws) {
                    m_lastSent = Clock::now();
                    m_seconds = double(clock->nsecsElapsed()) / 1e9;
                    m_done = true;
                    timer->stop();
                    timer->deleteLater();
                    delete clock;
                }
            });
            timer->start();
        });
    }

    bool done() const { return m_done; }
    Clock::time_point lastSent() const { return m_lastSent; }
    int sent() const { return m_sent; }
    double seconds() const { return m_seconds; }

private:
    QThread m_thread;
    QObject* m_home = nullptr;
    FakeHomeBase* m_base = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_opened{0};
    QHash<QByteArray, QPointer<QWebSocket>> m_sockets; // the base's thread only
    std::atomic<bool> m_missionOffered{false};
    std::atomic<int> m_feedListeners{0};
    std::atomic<int> m_feedsSent{0};
    // The base's thread only: the listening sockets by path, the pushes, the pushing timer.
    QHash<QByteArray, QList<QPointer<QWebSocket>>> m_feedSockets;
    QList<QString> m_feeds;
    QTimer* m_feedTimer = nullptr;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_sent{0};
    Clock::time_point m_lastSent; // written before m_done
    double m_seconds = 0;
};

struct Figures
{
    double stallMs = 0;
    // When the longest stall ended, from the start of the flood.
    double stallAtMs = 0;
    // Gaps between turns longer than the goal, and the 99th percentile of all gaps.
    int longGaps = 0;
    double p99Ms = 0;
    double behindMs = 0;
    int frames = 0;
    double rate = 0;
    qint64 passedOver = 0;
    // Page faults of the window's thread through the flood.
    long faults = 0;
    bool complete = false;
    // Mission Control feeds pushed a second meanwhile (the variant with the feed).
    double feedRate = 0;
};

// Watches the window's event loop through a flood: the longest gap between turns, and when what
// `shown` returns last changed.
template <typename Shown> Figures watch(FloodBase& base, Shown&& shown)
{
    Figures out;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    Clock::time_point last = Clock::now();
    Clock::time_point changed = last;
    auto seen = shown();
    double longest = 0;
    const Clock::time_point started = last;
    std::vector<double> gaps;
    gaps.reserve(size_t(kSeconds) * 2000);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const Clock::time_point now = Clock::now();
        const double gap = msBetween(last, now);
        gaps.push_back(gap);
        out.longGaps += gap > kStallGoalMs ? 1 : 0;
        if (gap > longest) {
            longest = gap;
            out.stallAtMs = msBetween(started, now);
        }
        last = now;
        const auto value = shown();
        if (value != seen) {
            seen = value;
            changed = now;
        }
    });
    const long faultsBefore = threadFaults();
    tick.start();
    // Until the base is done and nothing changed for a second and a half.
    bench::spinUntil(
        [&] {
            const Clock::time_point now = Clock::now();
            return base.done() && msBetween(base.lastSent(), now) > 1500 && msBetween(changed, now) > 1500;
        },
        std::chrono::seconds(kSeconds * 6));
    tick.stop();
    out.faults = threadFaults() - faultsBefore;
    out.stallMs = longest;
    std::sort(gaps.begin(), gaps.end());
    out.p99Ms = gaps.empty() ? 0 : gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)];
    out.behindMs = msBetween(base.lastSent(), changed);
    out.frames = base.sent();
    out.rate = base.seconds() > 0 ? base.sent() / base.seconds() : 0;
    return out;
}

bench::BenchScreen& screen()
{
    static bench::BenchScreen* shared = new bench::BenchScreen();
    return *shared;
}

FloodBase& floodBase()
{
    static FloodBase* shared = [] {
        // The screen first: its temporary home must be in place before the base is stored.
        bench::BenchScreen& s = screen();
        auto* base = new FloodBase();
        HomeBase studio;
        studio.id = QStringLiteral("studio");
        studio.name = QStringLiteral("Studio");
        studio.host = QStringLiteral("127.0.0.1");
        studio.port = QString::number(base->port());
        HomeBaseStore::saveOtherMachines({studio});
        s.root->content().model().reloadBases();
        return base;
    }();
    return *shared;
}

const EscapedReply& reply()
{
    static const EscapedReply escaped(kAsk + u'\n' +
                                      longReply(qsizetype(kFramesPerSecond) * kSeconds * kGrowth));
    return escaped;
}

constexpr int kFrames = kFramesPerSecond * kSeconds;

// A second main window showing Mission Control of the same base, its feed socket listening; false
// when it did not get there.
bool missionWindowReady()
{
    static const bool ready = [] {
        FloodBase& base = floodBase();
        base.offerMission();
        const int listening = base.feedListeners();
        auto* window = new MainWindow(MacCommands::shared(), nullptr);
        window->resize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight);
        window->show();
        // The feed runs while its window is the active one.
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents();
        auto* root = window->findChild<MacRootView*>();
        ContentModel& model = root->content().model();
        model.reloadBases();
        for (const HomeBase& b : model.bases())
            model.fetchAbout(b);
        const bool shown = bench::spinUntil([&] {
            return qobject_cast<MissionControlView*>(root->contentWidget()->currentPage()) &&
                   base.feedListeners() > listening;
        });
        if (!shown) {
            QWidget* page = root->contentWidget()->currentPage();
            std::printf(
                "Mission Control did not come up in the second window: root %d, page %s, %d listening, "
                "identity \"%s\"\n",
                int(root->content().rootKind()), page ? page->metaObject()->className() : "none",
                base.feedListeners(), qPrintable(model.missionIdentity()));
        }
        return shown;
    }();
    return ready;
}

Figures floodPath(int repetition, bool mission)
{
    bench::BenchScreen& s = screen();
    FloodBase& base = floodBase();
    const QString id = QStringLiteral("flood-%1%2").arg(mission ? "mission-" : "").arg(repetition);
    const QByteArray path = "/sessions/" + id.toUtf8();
    const int opened = base.opened();
    SessionDetailView* view = s.open(id, {StreamMessage::make(MessageRole::stdin, kAsk)});
    bench::spinUntil([&] { return base.opened() > opened; });
    QCoreApplication::processEvents();
    TranscriptModel& rows = view->model().transcript();
    QElapsedTimer feeding;
    feeding.start();
    if (mission)
        base.startFeed("/mission");
    base.flood(path, id, &reply(), kFrames);
    Figures figures = watch(
        base, [&rows] { return rows.messageCount() ? rows.message(rows.messageCount() - 1)->id : QUuid(); });
    if (mission) {
        base.stopFeed();
        figures.feedRate = base.feedsSent() / (double(feeding.nsecsElapsed()) / 1e9);
    }
    const QList<StreamMessage> messages = view->model().chat().messages();
    figures.complete = !messages.isEmpty() && messages.last().role == MessageRole::stdout &&
                       messages.last().text.size() >= qsizetype(kFrames) * kGrowth - kAsk.size() - 1;
    figures.passedOver = view->model().stream().client().snapshotsPassedOver();
    s.close();
    return figures;
}

Figures floodFloor(int repetition, bool mission)
{
    bench::BenchScreen& s = screen();
    FloodBase& base = floodBase();
    const QString id = QStringLiteral("floor-%1%2").arg(mission ? "mission-" : "").arg(repetition);
    const QByteArray path = "/floor/" + id.toUtf8();

    QTextEdit floor;
    floor.resize(s.window->size());
    floor.show();
    QTextCursor end(floor.document());
    qsizetype shown = 0;
    QString newest;
    bool posted = false;
    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &floor, [&](const QString& frame) {
        newest = frame;
        if (posted)
            return;
        posted = true;
        QTimer::singleShot(0, &floor, [&] {
            posted = false;
            const QString text =
                QJsonDocument::fromJson(newest.toUtf8()).object().value(QStringLiteral("text")).toString();
            end.movePosition(QTextCursor::End);
            end.insertText(text.mid(shown));
            shown = text.size();
        });
    });
    // The feed's floor: every push read whole with the bare library.
    QWebSocket feed;
    QObject::connect(&feed, &QWebSocket::textMessageReceived, &floor, [](const QString& frame) {
        const QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8());
        benchmark::DoNotOptimize(document.object().size());
    });
    if (mission) {
        const int listening = base.feedListeners();
        feed.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/floorfeed").arg(base.port())));
        bench::spinUntil([&] { return base.feedListeners() > listening; });
    }
    const int opened = base.opened();
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(base.port()).arg(QString::fromUtf8(path))));
    bench::spinUntil([&] { return base.opened() > opened; });
    QCoreApplication::processEvents();
    QElapsedTimer feeding;
    feeding.start();
    if (mission)
        base.startFeed("/floorfeed");
    base.flood(path, id, &reply(), kFrames);
    Figures figures = watch(base, [&shown] { return shown; });
    if (mission) {
        base.stopFeed();
        figures.feedRate = base.feedsSent() / (double(feeding.nsecsElapsed()) / 1e9);
    }
    figures.complete =
        shown == std::min<qsizetype>(qsizetype(kFrames) * kGrowth, qsizetype(reply().ends.size()) - 1);
    socket.close();
    feed.close();
    floor.hide();
    QCoreApplication::processEvents();
    return figures;
}

struct Runs
{
    std::vector<Figures> path;
    std::vector<Figures> floor;
};

Runs& runs(bool mission)
{
    static Runs all[2];
    return all[mission ? 1 : 0];
}

void flood(benchmark::State& state, bool mission)
{
    if (mission && !missionWindowReady()) {
        state.SkipWithError("Mission Control did not come up");
        return;
    }
    Runs& done = runs(mission);
    for (auto _ : state) {
        const int repetition = int(done.path.size());
        // In turns: the path first in every other repetition.
        Figures path;
        Figures floor;
        if (repetition % 2 == 0) {
            path = floodPath(repetition, mission);
            floor = floodFloor(repetition, mission);
        } else {
            floor = floodFloor(repetition, mission);
            path = floodPath(repetition, mission);
        }
        state.SetIterationTime(path.stallMs / 1e3);
        state.counters["stall_ms"] = path.stallMs;
        state.counters["behind_ms"] = path.behindMs;
        state.counters["floor_stall_ms"] = floor.stallMs;
        state.counters["floor_behind_ms"] = floor.behindMs;
        if (mission)
            state.counters["feeds_per_s"] = path.feedRate;
        done.path.push_back(path);
        done.floor.push_back(floor);
    }
}

void BM_Flood(benchmark::State& state)
{
    flood(state, false);
}

void BM_FloodWithMissionControl(benchmark::State& state)
{
    flood(state, true);
}

// Prints one variant's runs, its medians and its goals; false when its reply was not shown whole.
bool report(const std::string& name, const Runs& done, bool mission)
{
    std::printf("\n%s\n%-12s %10s %10s %10s %10s %8s %8s %10s %10s %8s %10s", name.c_str(), "run", "stall ms",
                "at ms", "p99 ms", "behind ms", "> 50 ms", "frames", "sent/s", "passed", "faults", "shown");
    std::printf(mission ? " %10s\n" : "\n", "feeds/s");
    std::vector<double> stalls, behind, floorStalls, floorBehind, ratios;
    bool complete = true;
    for (size_t i = 0; i < done.path.size(); ++i) {
        const Figures& p = done.path[i];
        const Figures& f = done.floor[i];
        std::printf("path %-7zu %10.1f %10.0f %10.1f %10.1f %8d %8d %10.0f %10lld %8ld %10s", i, p.stallMs,
                    p.stallAtMs, p.p99Ms, p.behindMs, p.longGaps, p.frames, p.rate,
                    static_cast<long long>(p.passedOver), p.faults, p.complete ? "all" : "NOT ALL");
        std::printf(mission ? " %10.1f\n" : "\n", p.feedRate);
        std::printf("floor %-6zu %10.1f %10.0f %10.1f %10.1f %8d %8d %10.0f %10s %8ld %10s", i, f.stallMs,
                    f.stallAtMs, f.p99Ms, f.behindMs, f.longGaps, f.frames, f.rate, "", f.faults,
                    f.complete ? "all" : "NOT ALL");
        std::printf(mission ? " %10.1f\n" : "\n", f.feedRate);
        stalls.push_back(p.stallMs);
        behind.push_back(p.behindMs);
        floorStalls.push_back(f.stallMs);
        floorBehind.push_back(f.behindMs);
        ratios.push_back(f.stallMs > 0 ? p.stallMs / f.stallMs : 0);
        complete = complete && p.complete;
    }
    if (stalls.empty())
        return true;
    const auto range = [](const std::vector<double>& v) {
        return std::to_string(int(*std::min_element(v.begin(), v.end()))) + "-" +
               std::to_string(int(*std::max_element(v.begin(), v.end())));
    };
    std::printf("\n%d frames a second for %d s, +%d characters a frame%s (medians of %zu runs, wall; ranges "
                "in brackets)\n",
                kFramesPerSecond, kSeconds, kGrowth,
                mission ? ", the Mission Control feed pushed 50 times a second" : "", stalls.size());
    std::printf("longest stall: path %.1f ms [%s], floor %.1f ms [%s], paired ratio %.2f x\n",
                bench::medianOf(stalls), range(stalls).c_str(), bench::medianOf(floorStalls),
                range(floorStalls).c_str(), bench::medianOf(ratios));
    std::printf("behind the sender: path %.1f ms [%s], floor %.1f ms [%s]\n", bench::medianOf(behind),
                range(behind).c_str(), bench::medianOf(floorBehind), range(floorBehind).c_str());
    if (!complete)
        std::printf("the whole reply was not shown: MISSED\n");
    bench::check(name + ": the window's longest stall (median of runs)", bench::medianOf(stalls),
                 kStallGoalMs, "ms");
    bench::check(name + ": the shown reply behind the sender when it stops (median of runs)",
                 bench::medianOf(behind), kBehindGoalMs, "ms");
    return complete;
}

} // namespace

BENCHMARK(BM_Flood)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodWithMissionControl)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const bool plain = report("flood", runs(false), false);
    const bool mission = report("flood with Mission Control", runs(true), true);
    return bench::missedChecks().empty() && plain && mission ? 0 : 1;
}
