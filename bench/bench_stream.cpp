// A long reply streaming into the real main window (offscreen) from the fake home base, on the real
// clock: each stdout frame carries the whole reply so far, as the home base sends it. Replies of 2,
// 20 and 200 KB grow by 200 bytes a frame; replies of 1 and 4 MB by a thousandth of their size, so
// that each comes in 1,024 frames. The home base sends from a thread of its own, as it sends from a
// process of its own to a user, and each frame is timed from when the base has it ready to go until
// the window has taken it in and drawn it. Beside it, frame by frame and in turns, the floor: the same
// bytes appended to a QTextDocument shown in a QTextEdit as large as the transcript, scrolled to what
// it appended, and drawn. Beside both, the wire: the same frame sent by the home base and taken in by
// a bare web socket, decoded to text and nothing more; no client of these frames can take one in for
// less, and it grows with the reply. The path's own cost of a frame is its time less the wire's.
//
// Memory is measured apart, in a fresh process of this program for each size that streams the reply
// into the window and nothing else, from just before its first frame: a process that has built and
// freed other replies before grows less, reusing what it freed.
//
// Goals: the last 100 frames of a 200 KB reply cost at most 1.5 × the first 100 (the median of each);
// a frame costs at most 3 × the floor (the median of the paired ratios of the last 100 frames); the
// fresh process grows by at most 32 MB over that reply. From 200 KB to 4 MB, no frame costs more
// than 3 × the median frame, the path's own cost of the last 100 frames is at most 1.5 × that of the
// first 100, and the process grows by at most 140 bytes a character of the reply.
#include "Alternation.h"
#include "BenchScreen.h"
#include "EscapedReply.h"
#include "support/LongReply.h"

#include "session/ChatStream.h"
#include "session/TranscriptModel.h"
#include "session/TranscriptView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QListView>
#include <QProcess>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const QString kAsk = QStringLiteral("write the report on the login bug");

int frameBytes(int kilobytes)
{
    return std::max(200, kilobytes);
}

struct Run
{
    std::vector<double> pathMs;
    std::vector<double> floorMs;
    std::vector<double> wireMs;
};

struct Fresh
{
    double rssEnd = 0;
    double rssAfter = 0;
};

std::map<int, std::vector<Run>>& runs()
{
    static std::map<int, std::vector<Run>> all;
    return all;
}

// The home base the replies stream from, on a thread of its own: for a user it is another
// process, and what it spends turning a frame into bytes and writing them is never the window's.
// Like a home base, it sends each message as one WebSocket frame (Qt's own sender would cut it into
// pieces of 512 KiB that the receiver then joins up again).
//
// In the process that measures memory it sends from the window's thread instead: a thread of its
// own would add a heap of its own (glibc gives each thread an arena) to what the window is measured
// by, where on one thread the frames' buffers are reused as the window's are.
class SendingBase
{
public:
    explicit SendingBase(bool ownThread)
    {
        if (ownThread) {
            m_context.moveToThread(&m_thread);
            m_thread.start();
        }
        onThread([this] {
            m_base = new FakeHomeBase();
            m_base->handleSocket("/sessions/*", [](QWebSocket* ws, const FakeRequest&) {
                ws->setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());
            });
        });
    }
    ~SendingBase()
    {
        onThread([this] { delete m_base; });
        m_thread.quit();
        m_thread.wait();
    }
    SendingBase(const SendingBase&) = delete;
    SendingBase& operator=(const SendingBase&) = delete;

    quint16 port() const { return m_base->port(); }

    qsizetype sockets(const QByteArray& path)
    {
        qsizetype count = 0;
        onThread([&] { count = m_base->sockets(path).size(); });
        return count;
    }

    // Sends the frame from the base's thread and returns at once. readyAt() then tells when the base
    // had it ready: its bytes made and handed to its socket.
    void send(const QByteArray& path, const QString& text)
    {
        m_readyAt.store(0, std::memory_order_relaxed);
        QMetaObject::invokeMethod(
            &m_context,
            [this, path, text] {
                m_base->sendText(path, text);
                m_readyAt.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                                std::memory_order_release);
            },
            Qt::QueuedConnection);
    }
    std::chrono::steady_clock::time_point readyAt() const
    {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(m_readyAt.load(std::memory_order_acquire)));
    }
    bool isReady() const { return m_readyAt.load(std::memory_order_acquire) != 0; }

private:
    // Runs work on the base's thread and waits for it.
    template <typename Work> void onThread(Work&& work)
    {
        if (m_thread.isRunning())
            QMetaObject::invokeMethod(&m_context, std::forward<Work>(work), Qt::BlockingQueuedConnection);
        else
            work();
    }

    QThread m_thread;
    // Lives on the base's thread: what is invoked on it runs there.
    QObject m_context;
    FakeHomeBase* m_base = nullptr;
    std::atomic<std::chrono::steady_clock::rep> m_readyAt{0};
};

bench::BenchScreen& screen()
{
    static bench::BenchScreen* shared = new bench::BenchScreen();
    return *shared;
}

bool& sendsOnOwnThread()
{
    static bool own = true;
    return own;
}

// The home base of the screen's chats.
SendingBase& base()
{
    static SendingBase* shared = [] {
        // The screen lists its own base as it is made; this one takes its place.
        bench::BenchScreen& s = screen();
        auto* made = new SendingBase(sendsOnOwnThread());
        HomeBase studio;
        studio.id = QStringLiteral("studio");
        studio.name = QStringLiteral("Studio");
        studio.host = QStringLiteral("127.0.0.1");
        studio.port = QString::number(made->port());
        HomeBaseStore::saveOtherMachines({studio});
        s.root->content().model().reloadBases();
        return made;
    }();
    return *shared;
}

// The frames of a reply, made one at a time as they are sent rather than all before the first:
// those of a 4 MB reply would take gigabytes. The reply is escaped for JSON once; a frame is its
// escaped start between the frame's head and tail.
class Frames
{
public:
    Frames(const QString& id, const QString& reply)
        : m_head(QStringLiteral(R"({"type":"stdout","sessionId":"%1","text":")").arg(id) +
                 EscapedReply(kAsk).text + QStringLiteral("\\n")),
          m_reply(reply)
    {}

    // The frame that carries the reply's first size characters.
    QString frame(qsizetype size) const
    {
        const qsizetype end = m_reply.ends[size_t(std::min(size, qsizetype(m_reply.ends.size()) - 1))];
        QString out;
        out.reserve(m_head.size() + end + 2);
        out += m_head;
        out += QStringView(m_reply.text).first(end);
        out += QStringLiteral("\"}");
        return out;
    }

private:
    QString m_head;
    EscapedReply m_reply;
};

// Turns the event loop until nothing waits: what one side of a frame left to do later (a text
// edit's layout done in steps, a view's pass queued for the next turn) is counted in its own time,
// not in whichever side runs next.
void settle()
{
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    QCoreApplication::processEvents();
    for (int turn = 0; turn < 100 && dispatcher->processEvents(QEventLoop::AllEvents); ++turn) {
    }
}

// Has the base send a frame, turns the event loop until landed() holds and nothing waits, and gives
// the nanoseconds from when the base had the frame ready.
template <typename Landed> double sentAndTaken(const QByteArray& path, const QString& frame, Landed&& landed)
{
    base().send(path, frame);
    bench::spinUntil(landed);
    settle();
    const auto end = std::chrono::steady_clock::now();
    bench::spinUntil([] { return base().isReady(); });
    return std::chrono::duration<double, std::nano>(end - base().readyAt()).count();
}

// Sends frame k of the reply and turns the event loop until the window has taken it in and drawn it.
struct Stream
{
    QByteArray path;
    TranscriptModel& rows;

    QUuid lastId() const { return rows.messageCount() ? rows.message(rows.messageCount() - 1)->id : QUuid(); }
    double send(const QString& frame)
    {
        const QUuid before = lastId();
        return sentAndTaken(path, frame, [&] { return lastId() != before; });
    }
    // The turn ends; the reply stays on screen as one finished bubble.
    void finish(SessionDetailView* view, const QString& id)
    {
        base().send(
            path, QStringLiteral(R"({"type":"status","sessionId":"%1","state":"connected","detail":"idle"})")
                      .arg(id));
        bench::spinUntil([&] { return !view->model().stream().isTurnBusy(); },
                         std::chrono::milliseconds(500));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        if (rows.messageCount() != 2)
            std::fprintf(stderr, "the reply did not land as one message\n");
    }
};

SessionDetailView* openStreaming(const QString& id, const QByteArray& path)
{
    SendingBase& b = base();
    SessionDetailView* view = screen().open(id, {StreamMessage::make(MessageRole::stdin, kAsk)});
    bench::spinUntil([&] { return b.sockets(path) == 1; });
    return view;
}

Run streamOnce(int kilobytes, int repetition)
{
    Run run;
    bench::BenchScreen& s = screen();
    const QString id = QStringLiteral("r%1-%2").arg(kilobytes).arg(repetition);
    const QByteArray path = "/sessions/" + id.toUtf8();
    SessionDetailView* view = openStreaming(id, path);
    Stream stream{path, view->model().transcript()};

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
    QObject::connect(&wire, &QWebSocket::textMessageReceived, &wire,
                     [&wireFrames](const QString&) { ++wireFrames; });
    wire.open(
        QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(base().port()).arg(QString::fromUtf8(wirePath))));
    bench::spinUntil([&] { return base().sockets(wirePath) == 1; });

    const QString reply = longReply(qsizetype(kilobytes) * 1024);
    const Frames frames(id, reply);
    const int step = frameBytes(kilobytes);
    for (qsizetype at = 0, k = 0; at < reply.size(); at += step, ++k) {
        const QString frame = frames.frame(at + step);
        const auto streamed = [&] { return stream.send(frame); };
        const auto appended = [&] {
            end.movePosition(QTextCursor::End);
            end.insertText(
                QStringView(reply).sliced(at, std::min<qsizetype>(step, reply.size() - at)).toString());
            floor.setTextCursor(end);
            floor.ensureCursorVisible();
            settle();
        };
        const auto wired = [&] {
            const int before = wireFrames;
            return sentAndTaken(wirePath, frame, [&] { return wireFrames != before; });
        };
        // The three in turns, each first in one frame of three.
        double p = 0;
        double f = 0;
        double w = 0;
        for (qsizetype i = 0; i < 3; ++i) {
            switch ((k + i) % 3) {
            case 0:
                p = streamed();
                break;
            case 1:
                f = bench::timed(appended);
                break;
            default:
                w = wired();
                break;
            }
        }
        run.pathMs.push_back(p / 1e6);
        run.floorMs.push_back(f / 1e6);
        run.wireMs.push_back(w / 1e6);
    }
    stream.finish(view, id);
    floor.hide();
    wire.close();
    s.close();
    return run;
}

// In a fresh process: the reply streamed into the window and nothing else beside it, and what the
// process grew by to its last frame and once the turn ended.
Fresh freshOnce(int kilobytes)
{
    Fresh fresh;
    const QString id = QStringLiteral("fresh%1").arg(kilobytes);
    const QByteArray path = "/sessions/" + id.toUtf8();
    SessionDetailView* view = openStreaming(id, path);
    Stream stream{path, view->model().transcript()};
    // The reply and its escaped form are the program's, made before the baseline and kept to the end.
    const QString reply = longReply(qsizetype(kilobytes) * 1024);
    const Frames frames(id, reply);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const double before = bench::residentMb();
    const int step = frameBytes(kilobytes);
    for (qsizetype at = 0; at < reply.size(); at += step)
        stream.send(frames.frame(at + step));
    fresh.rssEnd = bench::residentMb() - before;
    stream.finish(view, id);
    fresh.rssAfter = bench::residentMb() - before;
    return fresh;
}

// Runs freshOnce in a new process of this program.
std::optional<Fresh> inFreshProcess(const char* program, int kilobytes)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(program), {QStringLiteral("--fresh=%1").arg(kilobytes)});
    if (!child.waitForFinished(10 * 60 * 1000) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        return std::nullopt;
    return Fresh{figures[0].toDouble(), figures[1].toDouble()};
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
    return last ? std::vector<double>(all.end() - long(n), all.end())
                : std::vector<double>(all.begin(), all.begin() + long(n));
}

std::string sizeName(int kilobytes)
{
    return kilobytes >= 1024 ? std::to_string(kilobytes / 1024) + " MB" : std::to_string(kilobytes) + " KB";
}

} // namespace

BENCHMARK(BM_Stream)
    ->Arg(2)
    ->Arg(20)
    ->Arg(200)
    ->Arg(1024)
    ->Arg(4096)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 2 && std::strncmp(argv[1], "--fresh=", 8) == 0) {
        sendsOnOwnThread() = false;
        const Fresh fresh = freshOnce(std::atoi(argv[1] + 8));
        std::printf("%.2f %.2f\n", fresh.rssEnd, fresh.rssAfter);
        return 0;
    }
    const char* program = argv[0];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-22s %8s %8s %8s %8s %8s %8s %8s %8s %7s %7s %8s %7s %7s\n", "reply (medians of runs)",
                "first ms", "last ms", "median", "longest", "own 1st", "own last", "floor ms", "wire ms",
                "growth", "ratio", "rss +MB", "B/char", "after");
    for (const auto& [kilobytes, all] : runs()) {
        std::vector<double> first, last, middle, longest, ownFirst, ownLast, floorLast, wireLast, ratios,
            growth, ownGrowth, peaks;
        for (const Run& run : all) {
            std::vector<double> own;
            for (size_t i = 0; i < run.pathMs.size(); ++i)
                own.push_back(run.pathMs[i] - run.wireMs[i]);
            const std::vector<double> f = slice(run.pathMs, false);
            const std::vector<double> l = slice(run.pathMs, true);
            const std::vector<double> fl = slice(run.floorMs, true);
            std::vector<double> paired;
            for (size_t i = 0; i < l.size(); ++i)
                paired.push_back(fl[i] > 0 ? l[i] / fl[i] : 0);
            first.push_back(median(f));
            last.push_back(median(l));
            middle.push_back(median(run.pathMs));
            longest.push_back(*std::max_element(run.pathMs.begin(), run.pathMs.end()));
            peaks.push_back(longest.back() / std::max(1e-9, middle.back()));
            ownFirst.push_back(median(slice(own, false)));
            ownLast.push_back(median(slice(own, true)));
            floorLast.push_back(median(fl));
            wireLast.push_back(median(slice(run.wireMs, true)));
            ratios.push_back(median(paired));
            growth.push_back(median(l) / std::max(1e-9, median(f)));
            ownGrowth.push_back(ownLast.back() / std::max(1e-9, ownFirst.back()));
        }
        // Memory only for the sizes whose goals need it: each is a process of its own.
        std::optional<Fresh> fresh;
        if (kilobytes >= 200)
            fresh = inFreshProcess(program, kilobytes);
        const double characters = double(kilobytes) * 1024;
        const double perCharacter = fresh ? fresh->rssEnd * (1 << 20) / characters : 0;
        const std::string name = sizeName(kilobytes) + " in " + std::to_string(all.front().pathMs.size());
        std::printf("%-22s %8.3f %8.3f %8.3f %8.2f %8.3f %8.3f %8.3f %8.3f %6.2fx %6.2fx", name.c_str(),
                    median(first), median(last), median(middle), median(longest), median(ownFirst),
                    median(ownLast), median(floorLast), median(wireLast), median(growth), median(ratios));
        if (fresh)
            std::printf(" %8.1f %7.0f %7.1f\n", fresh->rssEnd, perCharacter, fresh->rssAfter);
        else
            std::printf(" %8s %7s %7s\n", "-", "-", "-");
        const std::string size = sizeName(kilobytes);
        if (kilobytes == 200) {
            bench::check("200 KB: last 100 frames / first 100 frames (medians)", median(growth), 1.5, "x");
            bench::check(
                "200 KB: a frame / the same 200 bytes appended to a QTextEdit (median of paired ratios, "
                "last 100 frames)",
                median(ratios), 3.0, "x");
            bench::check("200 KB: RSS growth over the reply, fresh process", fresh ? fresh->rssEnd : 1e9,
                         32.0, "MB");
        }
        if (kilobytes >= 200) {
            bench::check(size + ": the longest frame / the median frame (median of runs)", median(peaks), 3.0,
                         "x");
            bench::check(size + ": the path's own cost, last 100 frames / first 100 (medians)",
                         median(ownGrowth), 1.5, "x");
            bench::check(size + ": RSS growth a character of the reply, fresh process",
                         fresh ? perCharacter : 1e9, 140.0, "B");
        }
    }
    return bench::missedChecks().empty() ? 0 : 1;
}
