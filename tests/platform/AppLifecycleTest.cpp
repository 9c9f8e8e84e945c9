/*
 * Sends real signals to the test process and checks that they come out as a Qt signal carrying the
 * signal number, that one object at a time holds the handlers, and that destroying it puts the
 * earlier ones back.
 */
#include "platform/AppLifecycle.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

TEST(AppLifecycle, TermAndIntBecomeARequestOnTheMainThread)
{
    struct sigaction before = {};
    // With a null second argument sigaction() just reports the current handler.
    sigaction(SIGTERM, nullptr, &before);
    {
        AppLifecycle lifecycle;
        ASSERT_TRUE(lifecycle.installSignalHandlers());
        AppLifecycle other;
        EXPECT_FALSE(other.installSignalHandlers());

        QSignalSpy requests(&lifecycle, &AppLifecycle::terminateRequested);
        ASSERT_EQ(::raise(SIGTERM), 0);
        // Delivery needs the event loop, which wait() runs.
        ASSERT_TRUE(requests.wait(5000));
        EXPECT_EQ(requests.takeFirst().first().toInt(), SIGTERM);

        ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
        ASSERT_TRUE(requests.wait(5000));
        EXPECT_EQ(requests.takeFirst().first().toInt(), SIGINT);
    }
    // The handlers that were there before are back.
    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);

    AppLifecycle again;
    EXPECT_TRUE(again.installSignalHandlers());
}
