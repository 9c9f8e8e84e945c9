#include "core/TerminalSeeds.h"

#include <gtest/gtest.h>

TEST(TerminalSeedsTest, OneEntryPerShellTakenOnce)
{
    TerminalSeeds::clearForTesting();
    const QString key = TerminalSeeds::shellKey("base-1", "t7");
    EXPECT_EQ(key, "base-1/t7");
    TerminalSeeds::put(key, "ls");
    TerminalSeeds::put(key, "make test");
    TerminalSeeds::put(TerminalSeeds::shellKey("base-2", "t7"), "pwd");
    EXPECT_EQ(TerminalSeeds::take(key), QString("make test"));
    EXPECT_FALSE(TerminalSeeds::take(key));
    EXPECT_TRUE(TerminalSeeds::contains("base-2/t7"));
    TerminalSeeds::clearForTesting();
    EXPECT_FALSE(TerminalSeeds::contains("base-2/t7"));
}
