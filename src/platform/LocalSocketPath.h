#pragma once

#include <QString>

// Where the app's local sockets live: in a folder only this user can enter, so no other user can
// listen under our name (and receive what we send) or talk to us.
namespace LocalSocketPath {

// The full path for a socket name: in $XDG_RUNTIME_DIR when that is a private folder of ours,
// else in a private folder of ours under the temporary folder. An absolute name is taken as it is.
// Empty when no private folder could be had.
QString forName(const QString& name);

} // namespace LocalSocketPath
