#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Facts about this computer and its user.
namespace HostInfo {

// The computer's name as the user set it: PRETTY_HOSTNAME from /etc/machine-info when set,
// otherwise the machine's host name.
QString computerName();

// The PRETTY_HOSTNAME of a machine-info file's content (shell-style assignments, values optionally
// quoted); nothing when it is absent or empty.
std::optional<QString> prettyHostName(const QByteArray& machineInfo);

// Reads machine-info from another file, for tests; an empty path restores /etc/machine-info.
void setMachineInfoPathForTesting(const QString& path);

// The user's home folder.
QString homeDir();

} // namespace HostInfo
