#pragma once

#include "mission/Mission.h"
#include "mission/sections/RowActions.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class MissionControlModel;

// What a capture-folder row offers and does: delete it, complete a reminder, file it where its
// proposal says or have it triaged, hand it to an agent, file a scan privately, view a scan, open
// the note. Jobs go through the screen's chip flow; the filing dialog, the plan confirmation, the
// agent start and the scan sheet through the screen's one-shot fields. An action whose source the
// Mac lacks ("missionMissing": "ingest", "scripts", "scans") is left out, never disabled.
class IngestRowActions
{
public:
    using Opener = std::function<void(const QUrl&)>;

    IngestRowActions(MissionControlModel& screen, Opener open);

    // The stored "missionMissing" as a set, read afresh.
    static QSet<QString> missing();

    // Where private filing moves the item, under ~/Documents: a path led by "private", "id" or
    // "taxes" as proposed, else "private/" and its last piece. Empty, ".", ".." and pieces with a
    // control character never count, and "Scan" stands in when no piece is left, so the path always
    // names a file inside one of those three folders.
    static QString privatePath(const Mission::IngestRow& row);
    // The chips the row runs; each carries the row's path as its text.
    static Mission::Chip deleteChip(const Mission::IngestRow& row);
    static Mission::Chip completeChip(const Mission::IngestRow& row);
    static Mission::Chip triageChip(const Mission::IngestRow& row);
    static Mission::Chip privateChip(const Mission::IngestRow& row);

    RowActions actions(const Mission::IngestRow& row, const QSet<QString>& missing) const;

    void open(const Mission::IngestRow& row) const;
    // Runs a chip through the screen's chip flow, unless the same job is already under way.
    void run(const Mission::Chip& chip, const std::optional<QString>& approved = std::nullopt) const;
    // A proposal opens the filing dialog; without one the triage chip goes to the plan confirmation.
    void fileOrTriage(const Mission::IngestRow& row) const;
    void sendToAI(const Mission::IngestRow& row) const;
    void viewScan(const Mission::IngestRow& row) const;
    // "File this privately?", then the private filing chip with the path as `approved`.
    void askPrivate(const Mission::IngestRow& row) const;

private:
    MissionControlModel& m_screen;
    Opener m_open;
};
