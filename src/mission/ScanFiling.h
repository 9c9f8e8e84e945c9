#pragma once

#include "mission/Mission.h"

#include <QObject>
#include <QString>

#include <optional>

class MissionChipFlow;
class MissionScreenState;
class MissionAgents;
class MissionStore;

// The capture folder's two confirmations. The scan alert files the row in the screen's `scanFile`
// under a folder/name the user confirms (or as private, or, for a private scan, down the normal
// indexing path anyway), or opens its scan; the triage-all alert asks the Mac to triage the whole
// capture folder. Both go through the dialog facade; the jobs through the chip flow and the agent requests.
class ScanFiling : public QObject
{
    Q_OBJECT
public:
    ScanFiling(MissionStore& store, MissionAgents& agents, MissionScreenState& state, MissionChipFlow& chips,
               QObject* parent = nullptr);

    // The chips the scan alert's buttons run; their text is the row's path.
    static Mission::Chip fileChip(const Mission::IngestRow& row);
    static Mission::Chip filePrivateChip(const Mission::IngestRow& row);
    static Mission::Chip indexAnywayChip(const Mission::IngestRow& row);

    static QString scanTitle(const Mission::IngestRow& row);
    // The message for the folder/name typed so far.
    static QString scanMessage(const Mission::IngestRow& row, const QString& name);
    // What "File" and "File private" send as approved: the typed name trimmed, else the proposed
    // home, else nothing.
    static std::optional<QString> approvedFor(const Mission::IngestRow& row, const QString& name);
    // A folder/name that may go to the Mac: not absolute, no empty, "." or ".." segment, no control
    // character. The File buttons stay disabled for anything else.
    static bool isSafeFolderName(const QString& name);

    // "Triage all <n> notes in 0 Ingest?" and its message, for the feed on show (or none).
    static QString triageTitle(const std::optional<Mission>& mission);
    static QString triageMessage(const std::optional<Mission>& mission);

    // How long after "View scan" the scan sheet opens, once the alert has gone.
    static constexpr int kViewScanDelayMs = 400;

private:
    void fileRequested(const Mission::IngestRow& row);
    void presentScan(const Mission::IngestRow& row);
    void presentTriageAll();

    MissionStore& m_store;
    MissionAgents& m_agents;
    MissionScreenState& m_state;
    MissionChipFlow& m_chips;
    // The row whose scan alert shows, and whether the triage-all alert shows: asking again for
    // either while it shows does nothing.
    std::optional<Mission::IngestRow> m_filing;
    bool m_triageShown = false;
};
