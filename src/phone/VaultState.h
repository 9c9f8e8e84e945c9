#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// The budget of the current vault read: after deadline no reader waits any longer for notes that
// the cloud drive evicted. Until a reader sets one, the deadline lies in the past and nobody waits.
struct VaultStats
{
    QDateTime deadline;
};

// What the vault shares across the process and its threads: the resolved vault folder, why the
// last resolution failed, and the read budget. One lock guards all three, held only while a value
// is copied in or out, never across file access or a wait. The last writer wins: a read that
// starts later moves the deadline of one still running.
class VaultState
{
public:
    // The standard budgets: the offline feed, the phone agent's tools, a search.
    static constexpr std::chrono::seconds feedBudget{12};
    static constexpr std::chrono::seconds toolBudget{8};
    static constexpr std::chrono::seconds searchBudget{6};

    static VaultStats stats();
    static void setStats(const VaultStats& stats);
    // Starts a read's budget: the deadline becomes now plus budget.
    static void startBudget(std::chrono::milliseconds budget);

    static std::optional<QString> cachedRoot();
    static void setCachedRoot(const std::optional<QString>& root);
    static std::optional<QString> lastProblem();
    static void setLastProblem(const std::optional<QString>& problem);

    // Back to the state of a fresh process (tests).
    static void reset();
};
