#pragma once

#include "phone/MailTask.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <optional>

// Runs a mail task to its end over real event-loop turns and returns its value; a task that does
// not end fails the test (and gives back nothing).
template <typename T> std::optional<T> finish(MailTask<T> task, int capMs = 10000)
{
    std::optional<T> out;
    QObject context;
    startMailTask<T>(std::move(task), &context, [&out](T value) { out.emplace(std::move(value)); });
    EXPECT_TRUE(waitUntil([&out] { return out.has_value(); }, capMs));
    return out;
}

// A started task whose value a test picks up later.
template <typename T> struct Pending
{
    std::optional<T> value;
    QObject context;

    explicit Pending(MailTask<T> task)
    {
        startMailTask<T>(std::move(task), &context, [this](T v) { value.emplace(std::move(v)); });
    }
    bool wait(int capMs = 10000)
    {
        return waitUntil([this] { return value.has_value(); }, capMs);
    }
};
