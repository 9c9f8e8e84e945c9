#pragma once

#include "platform/ProcessLauncher.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

// The user service that runs an external home base: whether it is installed, the environment it
// gives the server, and restarting it.
class ServiceManager : public QObject
{
    Q_OBJECT
public:
    using RestartCallback = std::function<void(const CommandResult&)>;

    ~ServiceManager() override;

    // The service's name, without any suffix.
    virtual QString label() const = 0;
    // The service's definition exists.
    virtual bool isInstalled() const = 0;
    // The variables the service sets for the server; empty when it is not installed.
    virtual QMap<QString, QString> environment() const = 0;
    // Asks the service manager to restart the service. done gets the command's outcome, unless
    // context is gone by then; a command that could not be run at all has `started` false.
    virtual void restart(QObject* context, RestartCallback done) = 0;

    // The process-wide manager. Tests install a fake one; nullptr restores the system one.
    static ServiceManager& shared();
    static void setShared(ServiceManager* manager);

protected:
    explicit ServiceManager(QObject* parent = nullptr);
};
