#include "core/BackgroundPool.h"

#include <QObject>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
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
