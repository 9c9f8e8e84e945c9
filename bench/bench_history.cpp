// Saving and loading chat histories of 200 messages with long replies: the main thread's share of
// a save, a whole save down to the disk, and a load beside parsing the same file's JSON alone.
#include "core/ChatHistory.h"

#include "platform/AppPaths.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr int kHistories = 1000;
constexpr int kMessages = 200;
constexpr int kMessageBytes = 2048;

QString key(int i)
{
    return QStringLiteral("base-%1/chat-%2").arg(i % 10).arg(i);
}

const QList<StreamMessage>& history()
{
    static const QList<StreamMessage> messages = [] {
        QList<StreamMessage> out;
        const QString chunk = QStringLiteral("A reply with `code`, \"quotes\" and\nline breaks. ");
        for (int i = 0; i < kMessages; ++i) {
            QString text;
            while (text.size() < kMessageBytes)
                text += chunk;
            text.truncate(kMessageBytes);
            out.append(StreamMessage{QUuid::createUuid(),
                                     i % 2 ? MessageRole::stdout : MessageRole::stdin,
                                     text,
                                     QDateTime::fromMSecsSinceEpoch(1'760'000'000'000 + i * 1000, Qt::UTC),
                                     {}});
        }
        return out;
    }();
    return messages;
}

void BM_SaveHistoryMainThread(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        saveHistory(history(), key(i++ % kHistories));
        state.PauseTiming();
        ChatHistory::flush();
        state.ResumeTiming();
    }
}

void BM_SaveHistoryToDisk(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        saveHistory(history(), key(i++ % kHistories));
        ChatHistory::flush();
    }
    state.SetBytesProcessed(state.iterations() * kMessages * kMessageBytes);
}

void BM_LoadHistory(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        QList<StreamMessage> messages = loadHistory(key(i++ % kHistories));
        if (messages.size() != kMessages)
            state.SkipWithError("history incomplete");
        benchmark::DoNotOptimize(messages);
    }
}

void BM_ParseHistoryJsonAlone(benchmark::State& state)
{
    std::vector<QByteArray> files;
    for (int i = 0; i < 50; ++i) {
        QFile f(historyURL(key(i))->toLocalFile());
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no history file");
            return;
        }
        files.push_back(f.readAll());
    }
    size_t i = 0;
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(files[i++ % files.size()]);
        benchmark::DoNotOptimize(doc);
    }
}
} // namespace

BENCHMARK(BM_SaveHistoryMainThread)->Iterations(kHistories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHistoryToDisk)->Iterations(kHistories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHistory)->Iterations(kHistories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseHistoryJsonAlone)->Iterations(kHistories)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Every file goes to a throw-away data folder, never the user's own.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ChatHistory::flush();
    return 0;
}
