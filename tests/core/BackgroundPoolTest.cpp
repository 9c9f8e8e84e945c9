#include "platform/BackgroundPool.h"

#include "core/ChatHistory.h"
#include "platform/AppLifetime.h"
#include "platform/Scheduler.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Work that outlived its owner once read a file writer already torn down at the end of the process.
TEST(BackgroundPoolTest, WorkStillRunningWhenTheOwnerGoesFinishesFirst)
{
    auto owner = std::make_unique<QObject>();
    BackgroundPool pool(1, 30'000, owner.get());
    QSemaphore started;
    QSemaphore gate;
    std::atomic<bool> finished = false;
    pool.get().start([&] {
        started.release();
        gate.acquire();
        finished = true;
    });
    started.acquire();
    std::thread opener([&gate] { gate.release(); });
    owner.reset();
    EXPECT_TRUE(finished);
    opener.join();

    // Later work gets a pool again.
    std::atomic<bool> ran = false;
    pool.get().start([&ran] { ran = true; });
    pool.get().waitForDone();
    EXPECT_TRUE(ran);
    // Made after its owner went, that pool has none: the test ends it itself.
    delete &pool.get();
}

namespace {

// Ends of this test's stand-in services, in the order they ran, written where the parent reads.
void note(const QString& line)
{
    QFile file(QDir::homePath() + QStringLiteral("/ends.txt"));
    if (file.open(QIODevice::Append))
        file.write((line + (QCoreApplication::instance() ? QStringLiteral(" with the app\n")
                                                         : QStringLiteral(" after the app\n")))
                       .toUtf8());
}

struct StandIn
{
    explicit StandIn(QString name) : name(std::move(name)) {}
    ~StandIn() { note(name); }
    QString name;
};

QList<StreamMessage> manyMessages()
{
    QList<StreamMessage> out;
    for (int i = 0; i < 3000; ++i)
        out.append(StreamMessage{QUuid::createUuid(),
                                 i % 2 ? MessageRole::stdout : MessageRole::stdin,
                                 QString(400, QLatin1Char('a' + i % 26)),
                                 QDateTime::fromMSecsSinceEpoch(1'760'000'000'000 + i, Qt::UTC),
                                 {}});
    return out;
}

} // namespace

// The app's shared services belong to the application object: as it goes, the work in flight
// finishes, then the services end, the last made first, and the process ends as any program does,
// with what was saved on the disk.
TEST(AppLifetimeTest, ServicesEndWithTheApplicationObjectInOrder)
{
    const char* child = "DUNMERE_TEST_APP_END";
    if (qEnvironmentVariableIsSet(child)) {
        static AppOwned<StandIn> first;
        static AppOwned<StandIn> last;
        first.get([] { return new StandIn(QStringLiteral("first made")); });
        // A history on its way to the disk, a read of it and a timer: all still there at the end.
        saveHistory(manyMessages(), QStringLiteral("base/ending"));
        auto* context = new QObject(QCoreApplication::instance());
        ChatHistory::load(QStringLiteral("base/ending"), context, [](const QList<StreamMessage>&) {});
        Scheduler::shared().after(std::chrono::hours(1), context, [] {});
        last.get([] { return new StandIn(QStringLiteral("last made")); });
        AppLifetime::atEnd([] { note(QStringLiteral("work")); }, AppLifetime::Stage::work);
        return;
    }
    TempHome home;
    for (int run = 0; run < 3; ++run) {
        QFile::remove(QDir::homePath() + QStringLiteral("/ends.txt"));
        deleteHistory(QStringLiteral("base/ending"));
        ChatHistory::flush();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(child), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=AppLifetimeTest.ServicesEndWithTheApplicationObjectInOrder")});
        ASSERT_TRUE(process.waitForFinished(120'000)) << run;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << run;
        EXPECT_EQ(process.exitCode(), 0) << run;

        QFile ends(QDir::homePath() + QStringLiteral("/ends.txt"));
        ASSERT_TRUE(ends.open(QIODevice::ReadOnly)) << run;
        EXPECT_EQ(QString::fromUtf8(ends.readAll()),
                  QStringLiteral("work with the app\nlast made with the app\nfirst made with the app\n"))
            << run;
        EXPECT_EQ(loadHistory(QStringLiteral("base/ending")).size(), ChatHistory::kLimit) << run;
    }
}
