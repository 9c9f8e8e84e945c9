#pragma once

#include <QString>

#include <optional>

// Commands waiting to be typed into shells that were just created and have not opened yet. The
// main window leaves the command here under the shell's key right after the home base made the
// shell; the terminal pane of that shell takes it out when it comes on screen and types it once
// the shell is live. One table for the whole process; callable from any thread.
namespace TerminalSeeds {

// The key of a shell: its base id, "/", its id.
QString shellKey(const QString& baseId, const QString& id);

// Leaves a command for the shell, replacing any older one under the same key.
void put(const QString& shellKey, const QString& command);
// Takes the shell's command out; nothing when none waits. A second take finds nothing.
std::optional<QString> take(const QString& shellKey);
bool contains(const QString& shellKey);

// Empties the table, so a test starts from nothing.
void clearForTesting();

} // namespace TerminalSeeds
