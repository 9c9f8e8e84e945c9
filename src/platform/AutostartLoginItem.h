#pragma once

#include "platform/LoginItem.h"

#include <QByteArray>

// Opening at login through the desktop's autostart folder: the entry
// $XDG_CONFIG_HOME/autostart/dunmere.desktop starts the app's executable.
class AutostartLoginItem final : public LoginItem
{
public:
    // The executable the entry starts; empty means the running one.
    explicit AutostartLoginItem(QString executable = {});

    // Registered while our entry exists and the user has not switched it off in the desktop's
    // settings (Hidden=true, or X-GNOME-Autostart-enabled=false).
    bool isRegistered() const override;
    std::optional<QString> registerApp() override;
    std::optional<QString> unregisterApp() override;
    // False for an executable inside a build tree (scripts/run's, a test build's): a folder that
    // CMake configured, so it or a folder above it holds CMakeCache.txt. Such a copy is rebuilt or
    // removed at will, and it would start at every login from there.
    bool isInstalledCopy() const override { return !insideBuildTree(executable()); }
    static bool insideBuildTree(const QString& executable);

    static QString entryPath();
    // The whole entry for an executable, its path quoted as the Exec key wants.
    static QByteArray desktopEntry(const QString& executable);

private:
    QString executable() const;

    QString m_executable;
};
