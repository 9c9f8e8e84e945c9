// A streamed answer of the Messages API as the phone agent reads it: 20,000 content_block_delta
// events (about 2 MB) through line splitting, event decoding and block assembly, beside the floor:
// QJsonDocument::fromJson of the same 20,000 data payloads, already cut out.
#include "phone/MessagesStream.h"

#include "Alternation.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <malloc.h>

namespace {

constexpr int kDeltas = 20'000;
// The network hands a stream over in pieces of about this size.
constexpr qsizetype kChunk = 16 * 1024;

struct Stream
{
    QByteArray body;
    std::vector<QByteArray> payloads;
};

const Stream& stream()
{
    static const Stream s = [] {
        Stream out;
        const auto add = [&out](const QJsonObject& event, bool keep) {
            const QByteArray payload = QJsonDocument(event).toJson(QJsonDocument::Compact);
            out.body += "event: " + event.value(QLatin1StringView("type")).toString().toUtf8() +
                        "\ndata: " + payload + "\n\n";
            if (keep)
                out.payloads.push_back(payload);
        };
        add({{"type", "message_start"}, {"message", QJsonObject{{"id", "msg_1"}, {"role", "assistant"}}}},
            false);
        add({{"type", "content_block_start"},
             {"index", 0},
             {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}},
            false);
        const QStringList words{"the ",     "vault ", "holds ", "three ", "notes ", "on ",    "Alpha; ",
                                "\"due\" ", "today ", "— ",     "café ",  "and\n",  "next: ", "file "};
        for (int i = 0; i < kDeltas; ++i) {
            QString text;
            while (text.size() < 20)
                text += words[(i + text.size()) % words.size()];
            add({{"type", "content_block_delta"},
                 {"index", 0},
                 {"delta", QJsonObject{{"type", "text_delta"}, {"text", text}}}},
                true);
        }
        add({{"type", "content_block_stop"}, {"index", 0}}, false);
        add({{"type", "message_delta"}, {"delta", QJsonObject{{"stop_reason", "end_turn"}}}}, false);
        add({{"type", "message_stop"}}, false);
        return out;
    }();
    return s;
}

// Each iteration reads the whole stream once each way.
void BM_ReadStream(benchmark::State& state)
{
    const Stream& s = stream();
    qint64 replies = 0;
    bool assembled = true;
    bench::alternate(
        state, "messages: 20,000 text deltas (2.6 MB)", 1.5,
        [&] {
            for (const QByteArray& payload : s.payloads) {
                QJsonDocument document = QJsonDocument::fromJson(payload);
                benchmark::DoNotOptimize(document);
            }
        },
        [&] {
            // The live updates run on a real clock, as in the app.
            QElapsedTimer clock;
            clock.start();
            MessagesStream reader(
                {}, [&replies](const QString&) { ++replies; }, [&clock] { return clock.elapsed(); });
            const QByteArrayView body(s.body);
            for (qsizetype at = 0; at < body.size(); at += kChunk)
                reader.feed(body.sliced(at, std::min(kChunk, body.size() - at)));
            std::optional<MessagesStream::Result> result = reader.finish();
            assembled = assembled && result && result->content.size() == 1;
            benchmark::DoNotOptimize(result);
        });
    if (!assembled)
        state.SkipWithError("the stream did not assemble");
}

} // namespace

BENCHMARK(BM_ReadStream)->Iterations(15)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The assembled reply is one long text that Qt's JSON types copy a few times. With glibc's
    // defaults each copy of that size is mapped afresh and handed back to the system when freed, so
    // on a virtual machine the page faults (not the reading) decide the figure. A long-running app
    // keeps its heap; so does the benchmark, for path and floor alike.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    // The stream is made before any timing, so neither side pays for the heap it leaves behind.
    stream();
    return bench::run(argc, argv);
}
