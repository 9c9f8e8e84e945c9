// A 100 KB reply streaming in as 500 growing snapshots: each stdout frame decoded, cleaned and
// merged into the chat's messages, cleaned again for its bubble, read into blocks and laid out, as
// the chat screen does, beside decoding the same frames alone. Every snapshot carries the whole
// reply so far (25 MB in all); what the screen does with each must stay a small multiple of
// reading the frames at all.
#include "core/StreamEvent.h"
#include "session/MessageLayout.h"
#include "session/ReplyBlocks.h"
#include "session/ReplyMerge.h"
#include "session/TranscriptCleanup.h"

#include <QApplication>

#include <memory>

#include "BenchRatio.h"

#include <vector>

namespace {

constexpr int kSnapshots = 500;
constexpr int kReplyBytes = 100 * 1024;
const QString kUser = QStringLiteral("please fix the parser and run the tests");

// What the terminal shows: the echo of the user's words, colour codes, a spinner redrawn with
// carriage returns, prose wrapped at 80 columns, lists, and a fenced code block now and then.
QString reply()
{
    const QString esc(QChar(27));
    QString out = esc + QStringLiteral("[1m> ") + kUser + esc + QStringLiteral("[0m\n\n");
    int part = 0;
    while (out.size() < kReplyBytes) {
        switch (part++ % 4) {
        case 0:
            out += QStringLiteral("⠋ Thinking…\r⠙ Thinking…\r") + esc + QStringLiteral("[2K");
            out += QStringLiteral("I looked at the tokenizer and found where the quoted strings lose their\n"
                                  "escapes. The fix is small (using Read…) and keeps the old behaviour for\n"
                                  "plain words.\n\n");
            break;
        case 1:
            out += QStringLiteral("- read `parser.cpp`\n- fix the \"escape\" branch\n- add a test case\n\n");
            break;
        case 2:
            out +=
                QStringLiteral("```cpp\nif (c == '\\\\') {\n    out += next();\n    continue;\n}\n```\n\n");
            break;
        default:
            out += QStringLiteral("Then the suite ran green.Next I will tidy the names.\n\n");
            break;
        }
    }
    out.truncate(kReplyBytes);
    return out;
}

const std::vector<QByteArray>& frames()
{
    static const std::vector<QByteArray> all = [] {
        const QString whole = reply();
        std::vector<QByteArray> out;
        out.reserve(kSnapshots);
        for (int i = 1; i <= kSnapshots; ++i)
            out.push_back(
                StreamEvent::makeStdout(QStringLiteral("c1"), whole.left(whole.size() * i / kSnapshots))
                    .encode());
        return out;
    }();
    return all;
}

void BM_DecodeFrames(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QByteArray& frame : frames()) {
            std::optional<StreamEvent> event = StreamEvent::decode(frame);
            benchmark::DoNotOptimize(event);
        }
    }
}

void BM_ApplySnapshots(benchmark::State& state)
{
    for (auto _ : state) {
        QList<StreamMessage> messages{StreamMessage::make(MessageRole::stdin, kUser)};
        IncrementalMerge cleaner;
        for (const QByteArray& frame : frames()) {
            const std::optional<StreamEvent> event = StreamEvent::decode(frame);
            if (!event) {
                state.SkipWithError("a frame did not decode");
                break;
            }
            if (std::optional<ReplyMerge> merge = ReplyMerge::apply(messages, event->text, {}, &cleaner))
                messages = std::move(merge->messages);
        }
        if (messages.size() != 2)
            state.SkipWithError("the reply did not land as one message");
        benchmark::DoNotOptimize(messages);
    }
}

// Frames streamed as the chat screen takes them: decoded, merged, the reply cleaned for its bubble,
// read into blocks and laid out for a 720 px transcript, each layout taking the pieces that stayed
// from the one before. The last layout, or nothing when a frame did not decode.
std::unique_ptr<MessageLayout> layOutStreamed(benchmark::State& state, const std::vector<QByteArray>& all)
{
    QList<StreamMessage> messages{StreamMessage::make(MessageRole::stdin, kUser)};
    IncrementalMerge cleaner;
    IncrementalCleanup shown;
    IncrementalReplyBlocks blocks;
    std::unique_ptr<MessageLayout> layout;
    for (const QByteArray& frame : all) {
        const std::optional<StreamEvent> event = StreamEvent::decode(frame);
        if (!event) {
            state.SkipWithError("a frame did not decode");
            return nullptr;
        }
        std::optional<ReplyMerge> merge = ReplyMerge::apply(messages, event->text, {}, &cleaner);
        if (!merge)
            continue;
        messages = std::move(merge->messages);
        const QString text = shown.clean(messages.last().text);
        layout = std::make_unique<MessageLayout>(messages.last(), text, ThemeMode::dos, 720, 1,
                                                 &blocks.parse(text), layout.get());
    }
    return layout;
}

// The same, and each snapshot's reply cleaned for its bubble, read into blocks and laid out for a
// 720 px transcript, the layout taking the pieces that stayed from the one before.
void BM_ApplyParseAndLayOut(benchmark::State& state)
{
    for (auto _ : state) {
        const std::unique_ptr<MessageLayout> layout = layOutStreamed(state, frames());
        if (!layout || layout->height() <= 0)
            state.SkipWithError("the reply was not laid out");
        benchmark::DoNotOptimize(layout);
    }
}

// A reply that is one code fence still open (the agent printing a long file), streaming in as
// snapshots that grow as the others do, at three sizes ten times apart. Each snapshot changes only
// the fence's last lines: what the screen does with one must not grow with the fence before them.
constexpr int kFenceSnapshots = 100;

QString openFence(int bytes)
{
    const QString esc(QChar(27));
    QString out = esc + QStringLiteral("[1m> ") + kUser + esc +
                  QStringLiteral("[0m\n\nHere is the whole file:\n\n```cpp\n");
    for (int line = 0; out.size() < bytes; ++line)
        out += QStringLiteral("    const int value%1 = compute(%1, \"row\"); // keeps the old order\n")
                   .arg(line);
    out.truncate(bytes);
    return out;
}

std::vector<QByteArray> fenceFrames(int bytes)
{
    const QString whole = openFence(bytes);
    std::vector<QByteArray> out;
    out.reserve(kFenceSnapshots);
    for (int i = 1; i <= kFenceSnapshots; ++i)
        out.push_back(
            StreamEvent::makeStdout(QStringLiteral("c1"), whole.left(whole.size() * i / kFenceSnapshots))
                .encode());
    return out;
}

void decodeFence(benchmark::State& state, const std::vector<QByteArray>& all)
{
    for (auto _ : state) {
        for (const QByteArray& frame : all) {
            std::optional<StreamEvent> event = StreamEvent::decode(frame);
            benchmark::DoNotOptimize(event);
        }
    }
}

void layOutFence(benchmark::State& state, const std::vector<QByteArray>& all)
{
    for (auto _ : state) {
        const std::unique_ptr<MessageLayout> layout = layOutStreamed(state, all);
        if (!layout || layout->codeBlocks().size() != 1)
            state.SkipWithError("the fence was not laid out as one code block");
        benchmark::DoNotOptimize(layout);
    }
}

// The worst input for a pattern that drops tool notes with the white space before them: a run of a
// million spaces in front of a note that never closes. Cleaned by scans, it costs a few
// milliseconds (the goal is well under 50 ms).
void BM_CleanMegabyteOfSpaces(benchmark::State& state)
{
    const QString text = QStringLiteral("x") + QString(1 << 20, u' ') + QStringLiteral("(using Read");
    for (auto _ : state)
        benchmark::DoNotOptimize(cleanTranscript(text));
}

} // namespace

BENCHMARK(BM_CleanMegabyteOfSpaces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplySnapshots)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyParseAndLayOut)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    frames();
    std::vector<BenchRatio::Goal> goals{{"BM_ApplySnapshots", "BM_DecodeFrames", 3.0},
                                        {"BM_ApplyParseAndLayOut", "BM_DecodeFrames", 6.0}};
    // The fences are read once, before anything is timed; they live as long as the run.
    static std::vector<std::vector<QByteArray>> fences;
    fences.reserve(3);
    for (const int kilobytes : {10, 100, 1000}) {
        fences.push_back(fenceFrames(kilobytes * 1024));
        const std::vector<QByteArray>& all = fences.back();
        const std::string size = std::to_string(kilobytes) + "KB";
        const std::string floor = "BM_DecodeOpenFence" + size;
        const std::string path = "BM_ApplyParseAndLayOutOpenFence" + size;
        benchmark::RegisterBenchmark(floor.c_str(),
                                     [&all](benchmark::State& state) { decodeFence(state, all); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(path.c_str(),
                                     [&all](benchmark::State& state) { layOutFence(state, all); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        goals.push_back({path, floor, 6.0});
    }
    return BenchRatio::run(argc, argv, goals);
}
