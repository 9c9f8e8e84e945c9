#pragma once

#include <QtGlobal>

#include <gtest/gtest.h>

// ctest runs an executable's tests in a few shards, told by gtest's GTEST_TOTAL_SHARDS and
// GTEST_SHARD_INDEX. Once gtest has chosen this shard's tests (before it sets up environments) the
// variables go, so that a test which starts this executable again for one test of its own gets
// that test run rather than a shard of it.
class ShardChoiceMade : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qunsetenv("GTEST_TOTAL_SHARDS");
        qunsetenv("GTEST_SHARD_INDEX");
    }
};

inline void forgetTheShardOnceChosen()
{
    ::testing::AddGlobalTestEnvironment(new ShardChoiceMade);
}
