/*
 * Keeps the vault's shared values in one process-wide struct. Accessors lock its mutex and work on
 * copies, so a get followed by a set is two separate steps, and another thread may write in
 * between.
 */
#include "phone/VaultState.h"

#include "phone/VaultClock.h"

#include <mutex>

namespace {

struct Shared
{
    std::mutex lock;
    VaultStats stats{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)};
    std::optional<QString> cachedRoot;
    std::optional<QString> lastProblem;
};

Shared& shared()
{
    // Built on the first call, which C++ makes safe when several threads arrive at once.
    static Shared s;
    return s;
}

} // namespace

VaultStats VaultState::stats()
{
    Shared& s = shared();
    const std::lock_guard guard(s.lock);
    return s.stats;
}

void VaultState::setStats(const VaultStats& stats)
{
    Shared& s = shared();
    const std::lock_guard guard(s.lock);
    s.stats = stats;
}

void VaultState::startBudget(std::chrono::milliseconds budget)
{
    // The clock is read before setStats takes the lock. At 12:00:00 a budget of 6000 ms gives the
    // deadline 12:00:06.
    setStats({VaultClock::now().addMSecs(budget.count())});
}

std::optional<QString> VaultState::cachedRoot()
{
    Shared& s = shared();
    const std::lock_guard guard(s.lock);
    return s.cachedRoot;
}

void VaultState::setCachedRoot(const std::optional<QString>& root)
{
    Shared& s = shared();
    const std::lock_guard guard(s.lock);
    s.cachedRoot = root;
}

std::optional<QString> VaultState::lastProblem()
{
    Shared& s = shared();
    const std::lock_guard guard(s.lock);
    return s.lastProblem;
}

void VaultState::setLastProblem(const std::optional<QString>& problem)
{
    Shared& s = shared();
    const std::lock_guard guard(s.lock);
    s.lastProblem = problem;
}

void VaultState::reset()
{
    Shared& s = shared();
    const std::lock_guard guard(s.lock);
    // Must stay equal to the initial value in Shared.
    s.stats = VaultStats{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)};
    s.cachedRoot.reset();
    s.lastProblem.reset();
}
