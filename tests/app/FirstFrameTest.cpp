#include "app/FirstFrame.h"

#include "support/Wait.h"

#include <QList>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// The one test of this process that watches: once the frame is on screen, nothing waits any more,
// so the other tests run as before.
TEST(FirstFrameTest, WorkWaitsForTheFirstPaintedFrameInTheOrderAsked)
{
    // Nothing watches yet: nothing waits.
    QObject context;
    bool atOnce = false;
    FirstFrame::whenShown(&context, [&atOnce] { atOnce = true; });
    EXPECT_TRUE(atOnce);
    EXPECT_TRUE(FirstFrame::isShown());

    FirstFrame::watch();
    EXPECT_FALSE(FirstFrame::isShown());
    QList<int> ran;
    auto gone = std::make_unique<QObject>();
    FirstFrame::whenShown(&context, [&ran] { ran.append(1); });
    FirstFrame::whenShown(gone.get(), [&ran] { ran.append(2); });
    FirstFrame::whenShown(&context, [&ran] { ran.append(3); });
    gone.reset();
    std::atomic<bool> released = false;
    std::thread worker([&released] {
        FirstFrame::waitFor();
        released = true;
    });
    // On the main thread, where the frame is painted, there is no waiting.
    FirstFrame::waitFor();
    flushEvents();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_FALSE(released);

    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(waitUntil([] { return FirstFrame::isShown(); }));
    worker.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(ran, (QList<int>{1, 3}));

    bool later = false;
    FirstFrame::whenShown(&context, [&later] { later = true; });
    EXPECT_TRUE(later);
}
