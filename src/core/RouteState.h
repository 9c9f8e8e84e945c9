#pragma once

#include "core/HomeBase.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

// What the route choice remembers per base id for the life of the process (never stored): the
// route whose probe last succeeded, when that was, and when a pass last probed the first
// candidate. Route lookups happen on any thread, so the one process-wide value is reached only
// through locked(), which holds the route lock for as long as the returned handle lives. Nothing
// may wait (probe, send, sleep) while holding it.
struct RouteState
{
    QHash<QString, HomeBase::Route> chosen;
    QHash<QString, QDateTime> lastSuccess;
    QHash<QString, QDateTime> lastPrimaryProbe;

    // The throttle: a confirmed choice is probed at most once every 20 s, and a base running on
    // its second candidate tries its first one again at most once a minute.
    bool shouldSkipProbe(const QString& baseId, const QDateTime& now,
                         const QList<HomeBase::Route>& routes) const;
    // Notes a successful probe now; true when the remembered route changed.
    bool recordSuccess(const QString& baseId, HomeBase::Route route);

    class Locked
    {
    public:
        RouteState* operator->() const { return m_state; }
        RouteState& operator*() const { return *m_state; }

    private:
        friend struct RouteState;
        Locked(std::mutex& mutex, RouteState* state) : m_guard(mutex), m_state(state) {}
        std::unique_lock<std::mutex> m_guard;
        RouteState* m_state;
    };

    // The process-wide state with the route lock held.
    static Locked locked();
    // Drops the base's success time so that the next pass probes again; its route stays.
    static void forgetSuccess(const QString& baseId);
};
