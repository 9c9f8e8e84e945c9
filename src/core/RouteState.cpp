#include "core/RouteState.h"

#include "platform/Scheduler.h"

namespace {
constexpr qint64 kConfirmedForMs = 20'000;
constexpr qint64 kRetryFirstAfterMs = 60'000;
} // namespace

bool RouteState::shouldSkipProbe(const QString& baseId, const QDateTime& now,
                                 const QList<HomeBase::Route>& routes) const
{
    const auto success = lastSuccess.constFind(baseId);
    if (success == lastSuccess.constEnd() || success->msecsTo(now) >= kConfirmedForMs)
        return false;
    const auto route = chosen.constFind(baseId);
    if (route == chosen.constEnd() || !routes.contains(*route))
        return false;
    if (*route == routes.first())
        return true;
    const auto primary = lastPrimaryProbe.constFind(baseId);
    return primary != lastPrimaryProbe.constEnd() && primary->msecsTo(now) < kRetryFirstAfterMs;
}

bool RouteState::recordSuccess(const QString& baseId, HomeBase::Route route)
{
    lastSuccess.insert(baseId, Scheduler::shared().now());
    const auto it = chosen.constFind(baseId);
    if (it != chosen.constEnd() && *it == route)
        return false;
    chosen.insert(baseId, route);
    return true;
}

RouteState::Locked RouteState::locked()
{
    // Made on first use and never destroyed, so a lookup during shutdown still finds it.
    static std::mutex* mutex = new std::mutex;
    static RouteState* state = new RouteState;
    return Locked(*mutex, state);
}

void RouteState::forgetSuccess(const QString& baseId)
{
    locked()->lastSuccess.remove(baseId);
}
