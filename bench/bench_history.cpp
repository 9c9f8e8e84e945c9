// Saving and loading chat histories of 200 messages with long replies, by the wall clock.
// - Save, the main thread's share (handing the list to the background writer), beside copying
//   the same list: a save must not cost the main thread more than a few copies of the list.
// - Save down to the disk (encode, write, fsync, rename), beside writing the same bytes with
//   QSaveFile and fsync.
// - Load (read and decode a file), beside parsing the same file's JSON alone.
#include "Alternation.h"

#include "core/ChatHistory.h"
#include "core/StreamMessage.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
constexpr int kHistories = 200;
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

QString floorFile()
{
    return AppPaths::appDataDir() + QStringLiteral("/floor.json");
}

void BM_SaveMainThreadShare(benchmark::State& state)
{
    int i = 0;
    bench::alternate(
        state, "history: save, main thread's share", 3.0,
        [&] {
            QList<StreamMessage> copy = history();
            copy.detach();
            benchmark::DoNotOptimize(copy.constData());
        },
        [&] { saveHistory(history(), key(i++ % kHistories)); });
    ChatHistory::flush();
}

void BM_SaveToDisk(benchmark::State& state)
{
    int i = 0;
    const QByteArray bytes = StreamMessage::listToJson(history());
    bench::alternate(
        state, "history: save down to the disk", 1.5,
        [&] {
            QSaveFile file(floorFile());
            if (file.open(QIODevice::WriteOnly)) {
                file.write(bytes);
                file.flush();
                ::fsync(file.handle());
                file.commit();
            }
        },
        [&] {
            saveHistory(history(), key(i++ % kHistories));
            ChatHistory::flush();
        });
}

void BM_Load(benchmark::State& state)
{
    std::vector<QByteArray> files;
    for (int i = 0; i < kHistories; ++i) {
        QFile f(historyURL(key(i))->toLocalFile());
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no history file");
            return;
        }
        files.push_back(f.readAll());
    }
    int i = 0;
    int incomplete = 0;
    bench::alternate(
        state, "history: load a file", 1.5,
        [&] {
            QJsonDocument doc = QJsonDocument::fromJson(files[size_t(i) % files.size()]);
            benchmark::DoNotOptimize(doc);
        },
        [&] {
            const QList<StreamMessage> messages = loadHistory(key(i++ % kHistories));
            incomplete += messages.size() != kMessages;
        });
    if (incomplete)
        state.SkipWithError("history incomplete");
}
} // namespace

BENCHMARK(BM_SaveMainThreadShare)
    ->Iterations(kHistories)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToDisk)
    ->Iterations(kHistories)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Iterations(kHistories)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Every file goes to a throw-away data folder, never the user's own.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    AppPaths::ensurePrivateDir(AppPaths::appDataDir());
    const int rc = bench::run(argc, argv);
    ChatHistory::flush();
    return rc;
}
