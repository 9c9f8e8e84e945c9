#pragma once

#include <QObject>

// Announces that the remembered route of some base changed (RouteState), so that views showing a
// base's route redraw. It lives on the main thread and its signal always arrives there.
class RouteChoice : public QObject
{
    Q_OBJECT
public:
    // The process-wide notifier, made on first use.
    static RouteChoice& shared();

    // Emits routesChanged on the main thread: at once when called there, queued otherwise.
    void postRoutesChanged();

Q_SIGNALS:
    void routesChanged();

private:
    RouteChoice() = default;
};
