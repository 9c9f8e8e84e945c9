#pragma once

#include "platform/ServiceManager.h"

// The external home base as a systemd user unit, `<label>.service` in the user's unit folder
// ($XDG_CONFIG_HOME/systemd/user). Its Environment= lines are the server's environment; a restart
// runs `systemctl --user restart <label>.service` through the shared ProcessLauncher.
class SystemdServiceManager final : public ServiceManager
{
    Q_OBJECT
public:
    // The label defaults to the build setting.
    explicit SystemdServiceManager(QString label = {}, QObject* parent = nullptr);

    QString label() const override { return m_label; }
    bool isInstalled() const override;
    QMap<QString, QString> environment() const override;
    void restart(QObject* context, RestartCallback done) override;

    QString unitPath() const;

    // The assignments of every Environment= line of a unit's [Service] section, read as systemd
    // reads them: several assignments to a line, quoting and C escapes, %-specifiers (label names
    // the unit for %n, %N and %p), a later assignment wins, an empty Environment= forgets the
    // earlier ones. Malformed assignments are skipped.
    static QMap<QString, QString> parseEnvironment(const QByteArray& unitText, const QString& label = {});

private:
    QString m_label;
};
