// The per-base choice between the direct route and the relay: candidates from the base's settings,
// probing with GET /about, and the remembered choice that every address without a named route
// follows.
#include "core/RouteChoice.h"

#include "core/HomeBase.h"
#include "core/RouteState.h"
#include "platform/AnswerLater.h"
#include "platform/HttpClient.h"
#include "platform/MainThread.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <QThread>

using namespace std::chrono_literals;

namespace {

constexpr auto kProbeTimeout = 4s;

HomeBase::Route otherRoute(HomeBase::Route route)
{
    return route == HomeBase::Route::direct ? HomeBase::Route::relay : HomeBase::Route::direct;
}

// Runs fn on the main thread after the caller has returned, so that completions never arrive
// from inside the call that asked for them.
void postToMain(std::function<void()> fn)
{
    answerLater(&RouteChoice::shared(), std::move(fn));
}

// Probes candidates[index] and, while they fail, the ones after it. No lock is held across a probe.
void walkCandidates(const HomeBase& base, const QList<HomeBase::Route>& candidates, qsizetype index,
                    std::function<void()> finish)
{
    if (index >= candidates.size()) {
        // Every route failed: keep the old choice, but let the next pass probe at once.
        RouteState::locked()->lastSuccess.remove(base.id);
        finish();
        return;
    }
    const HomeBase::Route route = candidates[index];
    base.probe(route, &RouteChoice::shared(), [base, candidates, index, route, finish](bool reachable) {
        if (!reachable) {
            walkCandidates(base, candidates, index + 1, finish);
            return;
        }
        const bool changed = RouteState::locked()->recordSuccess(base.id, route);
        if (changed)
            RouteChoice::shared().postRoutesChanged();
        finish();
    });
}

} // namespace

RouteChoice& RouteChoice::shared()
{
    // Never destroyed: lookups and late replies during shutdown still find it.
    static RouteChoice* instance = [] {
        assertMadeOnMainThread("RouteChoice");
        return new RouteChoice;
    }();
    return *instance;
}

void RouteChoice::postRoutesChanged()
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT routesChanged();
        return;
    }
    answerLater(this, [this] { Q_EMIT routesChanged(); });
}

QList<HomeBase::Route> HomeBase::routes() const
{
    Route first;
    if (primary == QLatin1StringView("direct"))
        first = Route::direct;
    else if (primary == QLatin1StringView("relay"))
        first = Route::relay;
    else
        first = hasRelay() ? Route::relay : Route::direct;

    QList<Route> wanted{first};
    if (fallback.value_or(true))
        wanted.append(otherRoute(first));

    QList<Route> usable;
    for (Route r : wanted) {
        // The host is deliberately not trimmed here: only an empty one means "no direct address".
        if (r == Route::relay ? hasRelay() : !host.isEmpty())
            usable.append(r);
    }
    return usable;
}

std::optional<HomeBase::Route> HomeBase::route() const
{
    const QList<Route> candidates = routes();
    std::optional<Route> remembered;
    {
        const RouteState::Locked state = RouteState::locked();
        if (const auto it = state->chosen.constFind(id); it != state->chosen.constEnd())
            remembered = *it;
    }
    if (remembered && candidates.contains(*remembered))
        return remembered;
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.first();
}

QString HomeBase::routeLabel(Route route) const
{
    if (route == Route::relay) {
        if (!hasRelay())
            return QStringLiteral("Relay \u00B7 not set up");
        QString label = QStringLiteral("Relay \u00B7 ") + relay->trimmed();
        if (e2eKey && !e2eKey->isEmpty())
            label += QStringLiteral(" \u00B7 end-to-end");
        return label;
    }
    if (host.isEmpty())
        return QStringLiteral("Direct \u00B7 no address");
    return QStringLiteral("Direct \u00B7 ") + host + u':' + (port.isEmpty() ? QStringLiteral("8788") : port);
}

void HomeBase::probe(Route route, QObject* context, std::function<void(bool reachable)> done) const
{
    QObject* owner = context ? context : &RouteChoice::shared();
    const std::optional<QUrl> address = url(QStringLiteral("/about"), false, route);
    if (!address) {
        answerLater(owner, [done] { done(false); });
        return;
    }
    HttpRequest request;
    request.url = *address;
    request.timeout = kProbeTimeout;
    request.bearerToken = token;
    HttpClient::shared().send(request, owner, [done](const HttpResult& result) {
        if (!result.ok()) {
            done(false);
            return;
        }
        // 401 and 404 still prove that the base is there; the gateway errors come from a relay or
        // proxy in front of a base that did not answer.
        const int status = result.value().status;
        done(status > 0 && status != 502 && status != 503 && status != 504);
    });
}

void HomeBase::pickRoute(QObject* context, std::function<void()> done) const
{
    auto finish = [guard = QPointer<QObject>(context), hadContext = context != nullptr,
                   done = std::move(done)] {
        if (done && (!hadContext || guard))
            done();
    };
    const QList<Route> candidates = routes();
    if (candidates.isEmpty()) {
        postToMain(finish);
        return;
    }
    const QDateTime now = Scheduler::shared().now();
    bool skip = false;
    {
        const RouteState::Locked state = RouteState::locked();
        skip = state->shouldSkipProbe(id, now, candidates);
        // The pass always starts with the first candidate.
        if (!skip)
            state->lastPrimaryProbe.insert(id, now);
    }
    if (skip) {
        postToMain(finish);
        return;
    }
    walkCandidates(*this, candidates, 0, finish);
}
