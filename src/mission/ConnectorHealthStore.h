#pragma once

#include "core/HomeBase.h"
#include "mission/Connector.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

// The last connector health a home base reported, for the whole app: the connectors badge of the
// main window, Mission Control and the connectors screen read it. A base is asked at most once a
// minute unless a caller wants a fresh check; failures are silent and keep the last health.
class ConnectorHealthStore : public QObject
{
    Q_OBJECT
public:
    // Tests make their own; the app uses shared().
    explicit ConnectorHealthStore(QObject* parent = nullptr);
    ~ConnectorHealthStore() override;

    // The one store of the process, made on first use.
    static ConnectorHealthStore& shared();

    // None until the first successful reply; never cleared afterwards.
    const std::optional<ConnectorHealth>& health() const { return m_health; }
    // When the last request was started (the distant past before the first).
    QDateTime asked() const { return m_asked; }

    // Asks base for its health, unless fresh is false and the last request started 60 s ago or
    // less. Whichever base is named, its reply replaces the health; of overlapping requests only
    // the newest one's reply is applied. done runs when this call is over (at once when nothing is
    // sent).
    void refresh(const HomeBase& base, bool fresh, std::function<void()> done = {});

Q_SIGNALS:
    void healthChanged();

private:
    std::optional<ConnectorHealth> m_health;
    QDateTime m_asked;
    quint64 m_newest = 0;
};
