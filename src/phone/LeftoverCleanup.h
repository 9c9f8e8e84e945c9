#pragma once

#include "phone/VaultChoice.h"

#include <QDateTime>

// At start, the temporary copies that saves cut short by a killed process left beside the files
// the app writes go: the private files' in the app's own folders (AppPaths) and the notes' in the
// vault (VaultFileWriter). Only the app's own name patterns, and only files older than this
// process.
namespace LeftoverCleanup {

// How much older than this process a temporary must be: a save that the widget host (which shares
// the group folder) began just before this process started may still be finishing.
inline constexpr qint64 kMarginSeconds = 60;

// The cut-off for this process: when it started, less the margin.
QDateTime cutoff();
// Removes them on a background thread: the vault may be large. Called on the main thread, where the
// vault's choice is read.
void startInBackground();
// The removal itself, of files last changed before olderThan; blocking. Returns how many went.
int run(const QDateTime& olderThan);
int run(const QDateTime& olderThan, const VaultChoice::Kept& vault);

} // namespace LeftoverCleanup
