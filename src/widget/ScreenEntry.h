#pragma once

#include "widget/Screen.h"
#include "widget/StackNav.h"
#include "widget/TimelineEntryRelevance.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct Snap;

// One row of a screen widget.
struct Line
{
    // New for every row each time an entry is built; rows are never matched across entries.
    QUuid id = QUuid::createUuid();
    QString title;
    // A second, smaller text (shown in the large families only).
    std::optional<QString> detail;
    // A short label beside the title: a time, a date, a marker such as "STALE".
    std::optional<QString> tag;
    // Drawn in the warning colour.
    bool warn = false;
    // The heading the row stands under.
    std::optional<QString> group;

    // Equal in everything but the id.
    bool sameAs(const Line& other) const
    {
        return title == other.title && detail == other.detail && tag == other.tag && warn == other.warn &&
               group == other.group;
    }
};

// The timeline entry of the screen widgets and the stack widget.
struct ScreenEntry
{
    QDateTime date;
    Screen screen = Screen::today;
    // The headline number; none where the screen has none.
    std::optional<qint64> count;
    QString countLabel;
    QList<Line> lines;
    // Shown instead of rows when there are none.
    QString empty;
    // None when the data is fresh; else when it was saved (the distant past when unknown).
    std::optional<QDateTime> stale;
    // The data came fresh from the snapshot file or a home base.
    bool online = false;
    std::optional<TimelineEntryRelevance> relevance;
    // Set only by the stack widget.
    std::optional<StackNav> stack;
};

// The entry of a screen from a snapshot and the time it was saved (none when fresh). Reads only
// its arguments, the Scheduler's clock and the local calendar, locale and time zone.
ScreenEntry screenEntry(Screen screen, const Snap& snap, const std::optional<QDateTime>& savedAt);
// How urgent the screen is now; halved when the snapshot is old.
TimelineEntryRelevance screenRelevance(Screen screen, const Snap& snap,
                                       const std::optional<QDateTime>& savedAt);
// The same sample for every screen, for the gallery and the placeholder.
ScreenEntry placeholderEntry(Screen screen);
// The entry of a screen with no data at all: "Open Quorrel to load this.", offline.
ScreenEntry unloadedEntry(Screen screen);
