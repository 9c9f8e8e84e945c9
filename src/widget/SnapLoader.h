#pragma once

#include "widget/Snap.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// A snapshot and when it was saved: no savedAt when it is fresh (the file was younger than 30
// seconds, or a home base just answered); the old file's modification time (the distant past
// when unknown) when every base failed.
struct LoadedSnap
{
    std::optional<Snap> snap;
    std::optional<QDateTime> savedAt;
};

// mission.json in the group folder, which the app and the widgets keep as the last feed reply.
QString snapshotPath();

// The feed for a timeline: the snapshot file while it is fresh, else the first published base
// that answers GET /mission (the base "mac" first), whose reply then replaces the file, else the
// old file whatever its age. Every failure only moves on to the next source; with none left there
// is no snapshot. Disk reads, decoding and the write run off the main thread; done runs on it,
// while context lives.
void loadSnap(QObject* context, std::function<void(const LoadedSnap&)> done);
