// Saving and loading chat histories of 200 messages with long replies, by the wall clock.
// - Save, the main thread's share (handing the list to the background writer), beside copying
//   the same list: a save must not cost the main thread more than a few copies of the list.
// - Save down to the disk (encode, write, fsync, rename), beside encoding the same messages with
//   QJsonDocument and writing them with QSaveFile and fsync.
// - Load (read and decode a file), beside reading the same file, parsing its JSON and taking every
//   field out with QJsonObject.
#include "Alternation.h"

#include "core/ChatHistory.h"
#include "core/StreamMessage.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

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

// The messages as JSON the plain way: one object per message, the whole array in one document.
QByteArray plainJson(const QList<StreamMessage>& messages)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    QJsonArray array;
    for (const StreamMessage& m : messages) {
        array.append(
            QJsonObject{{QStringLiteral("id"), m.id.toString(QUuid::WithoutBraces).toUpper()},
                        {QStringLiteral("role"), m.role == MessageRole::stdout ? "stdout" : "stdin"},
                        {QStringLiteral("text"), m.text},
                        {QStringLiteral("timestamp"), double(reference.msecsTo(m.timestamp)) / 1000.0},
                        {QStringLiteral("images"), QJsonArray()}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void BM_SaveToDisk(benchmark::State& state)
{
    int i = 0;
    bench::alternate(
        state, "history: save down to the disk", 1.3,
        [&] {
            const QByteArray bytes = plainJson(history());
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
    int i = 0;
    int incomplete = 0;
    bench::alternate(
        state, "history: load a file", 1.5,
        [&] {
            // Read the file and take every field out the plain way.
            QFile f(historyURL(key(i % kHistories))->toLocalFile());
            const QJsonDocument doc =
                f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()) : QJsonDocument();
            qsizetype taken = 0;
            for (const QJsonValue& v : doc.array()) {
                const QJsonObject o = v.toObject();
                const QString id = o.value(QLatin1StringView("id")).toString();
                const QString role = o.value(QLatin1StringView("role")).toString();
                const QString text = o.value(QLatin1StringView("text")).toString();
                const double at = o.value(QLatin1StringView("timestamp")).toDouble();
                const QJsonArray images = o.value(QLatin1StringView("images")).toArray();
                benchmark::DoNotOptimize(at);
                taken += !id.isEmpty() && !role.isEmpty() && !text.isEmpty() && images.isEmpty();
            }
            incomplete += taken != kMessages;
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
