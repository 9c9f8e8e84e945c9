#pragma once

#include "mission/Mission.h"

#include <QList>
#include <QString>

struct VaultLayout;

// Mission Control's day from the vault alone, for when no home base answers: the checkbox lines
// due today or overdue, and the next action of every project and area note. Reads, never writes;
// blocks on the disk (any thread but the GUI thread). vault is the resolved vault folder.
class VaultFeed
{
public:
    // The offline feed: version 0, `at` now, the due and next rows, every other list empty. Starts
    // the feed's 12 s budget for evicted notes and settles the layout itself.
    static Mission mission(const QString& vault);
    // Open checkbox lines of the projects, areas, capture and journal folders with a 📅 date up to
    // today, by date, then note name, then line. Within the current budget.
    static QList<Mission::Due> due(const QString& vault, const VaultLayout& layout);
    // One row per project and area note with an open to-do (its first one), and per discreet note
    // (without its to-do), grouped by layout folder and by name. Within the current budget.
    static QList<Mission::Next> next(const QString& vault, const VaultLayout& layout);
};
