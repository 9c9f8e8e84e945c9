/*
 * Keeps the last connector health and decides when to ask for a new one. refresh() records the
 * time and a serial number before it sends, and the reply may replace the health only while its
 * number is still the newest.
 */
#include "mission/ConnectorHealthStore.h"

#include "core/WireTime.h"
#include "mission/ConnectorRequests.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>

ConnectorHealthStore::ConnectorHealthStore(QObject* parent)
    : QObject(parent), m_asked(WireTime::distantPast())
{}

ConnectorHealthStore::~ConnectorHealthStore() = default;

ConnectorHealthStore& ConnectorHealthStore::shared()
{
    // Lives as long as the application object.
    static ConnectorHealthStore* const instance = new ConnectorHealthStore(QCoreApplication::instance());
    return *instance;
}

void ConnectorHealthStore::refresh(const HomeBase& base, bool fresh, std::function<void()> done)
{
    const QDateTime now = Scheduler::shared().now();
    // A clock set back gives a negative age, which also waits.
    if (!fresh && m_asked.msecsTo(now) <= 60'000) {
        if (done)
            done();
        return;
    }
    m_asked = now;
    const quint64 mine = ++m_newest;
    const bool sent = ConnectorRequests::health(
        base, fresh, this, [this, mine, done](const std::optional<ConnectorHealth>& health) {
            // If request 4 answers after request 5 has started, mine is 4 and m_newest is 5: the
            // health is dropped, but the caller's done still runs.
            if (health && mine == m_newest && health != m_health) {
                m_health = health;
                Q_EMIT healthChanged();
            }
            if (done)
                done();
        });
    // An unsent request never calls the lambda, so done has to run here.
    if (!sent && done)
        done();
}
