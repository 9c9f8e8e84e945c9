/*
 * Asks the user how to file a scan, or whether to triage the whole inbox, and starts the chosen
 * job. A file request stores the proposed folder in the screen state, then opens a text alert
 * whose message follows the typed name. The chosen button becomes a chip for the chip flow, or
 * opens the scan view. Triage all has its own alert and goes to the agents instead. m_filing and
 * m_triageShown stop the same question from being asked twice at once.
 */
#include "mission/ScanFiling.h"

#include "mission/MissionAgents.h"
#include "mission/MissionChipFlow.h"
#include "mission/MissionScreenState.h"
#include "mission/MissionStore.h"
#include "platform/Scheduler.h"
#include "ui/DialogFacade.h"

#include <chrono>

namespace {

// The values are positions in the button list built by presentScan, from 0 to 3, so the two must
// keep the same order.
enum Button
{
    file,
    viewScan,
    filePrivate,
    indexAnyway,
};

} // namespace

ScanFiling::ScanFiling(MissionStore& store, MissionAgents& agents, MissionScreenState& state,
                       MissionChipFlow& chips, QObject* parent)
    : QObject(parent), m_store(store), m_agents(agents), m_state(state), m_chips(chips)
{
    connect(&m_state, &MissionScreenState::scanFileRequested, this, &ScanFiling::fileRequested);
    connect(&m_state, &MissionScreenState::triageAllRequested, this, &ScanFiling::presentTriageAll);
}

Mission::Chip ScanFiling::fileChip(const Mission::IngestRow& row)
{
    // A row with a private reason gets the private filing script here, so File does not send it to
    // triage.
    if (row.privateReason)
        return {QStringLiteral("file private"), QStringLiteral("brain-scan-file-private"), row.path, false};
    return {QStringLiteral("triage"), QStringLiteral("brain-triage-note"), row.path, true};
}

Mission::Chip ScanFiling::filePrivateChip(const Mission::IngestRow& row)
{
    // For a row already private this is the same script as fileChip's, so File and File private do
    // the same; any other row is first made private.
    return {QStringLiteral("file private"),
            row.privateReason ? QStringLiteral("brain-scan-file-private")
                              : QStringLiteral("brain-scan-make-private"),
            row.path, false};
}

Mission::Chip ScanFiling::indexAnywayChip(const Mission::IngestRow& row)
{
    return {QStringLiteral("index anyway"), QStringLiteral("brain-scan-index-anyway"), row.path, false};
}

QString ScanFiling::scanTitle(const Mission::IngestRow& row)
{
    return row.privateReason ? QStringLiteral("File this private scan?") : QStringLiteral("File this scan?");
}

QString ScanFiling::scanMessage(const Mission::IngestRow& row, const QString& name)
{
    // The typed name plays no part in this branch; the angle brackets are shown to the user as
    // they stand.
    if (row.privateReason) {
        return *row.privateReason +
               QStringLiteral(
                   " found on the page. The text never entered the vault and no model has read it.\n\n"
                   "File and File private both move the PDF to ~/Documents/<folder>/<name> \u2014 "
                   "private, id or taxes only \u2014 and remove this row. Nothing indexes it. Index "
                   "anyway sends it down the normal path instead.");
    }
    const QString trimmed = name.trimmed();
    // The typed name wins, then the proposal, then "scans": a field of spaces with the proposal
    // "taxes/form" shows ~/Documents/taxes/form.
    const QString folder = !trimmed.isEmpty() ? trimmed : row.proposed.value_or(QStringLiteral("scans"));
    return (row.gist.isEmpty() ? row.name : row.gist) + QStringLiteral("\n\nInto ~/Documents/") + folder +
           QLatin1Char('.');
}

std::optional<QString> ScanFiling::approvedFor(const Mission::IngestRow& row, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    // Nothing typed and nothing proposed gives nullopt, which is different from an empty name: the
    // job then runs without an approved folder.
    return row.proposed;
}

bool ScanFiling::isSafeFolderName(const QString& name)
{
    if (name.startsWith(u'/'))
        return false;
    for (const QChar c : name) {
        // This category takes in tabs and line breaks as well as the other control characters.
        if (c.category() == QChar::Other_Control)
            return false;
    }
    // Each piece between slashes is checked whole: "taxes/2024" passes, while "a//b", "a/" and
    // "a/../b" fail. An empty name splits into one empty piece and fails too.
    for (const QString& segment : name.split(u'/')) {
        if (segment.isEmpty() || segment == QLatin1StringView(".") || segment == QLatin1StringView(".."))
            return false;
    }
    return true;
}

void ScanFiling::fileRequested(const Mission::IngestRow& row)
{
    // The same row asked for again while its alert is open does nothing; the alert's callback
    // clears m_filing.
    if (m_filing == row)
        return;
    m_filing = row;
    // Comes before presentScan, which reads the name back from the state for both the message and
    // the text field.
    m_state.setScanName(row.proposed.value_or(QString()));
    presentScan(row);
}

void ScanFiling::presentScan(const Mission::IngestRow& row)
{
    DialogFacade::Alert alert;
    alert.title = scanTitle(row);
    alert.message = scanMessage(row, m_state.scanName());
    alert.buttons = {{QStringLiteral("File"), DialogFacade::Role::normal},
                     {QStringLiteral("View scan"), DialogFacade::Role::normal},
                     {QStringLiteral("File private"), DialogFacade::Role::normal}};
    if (row.privateReason)
        alert.buttons.append({QStringLiteral("Index anyway"), DialogFacade::Role::normal});
    alert.buttons.append({QStringLiteral("Cancel"), DialogFacade::Role::cancel});
    DialogFacade::TextField field;
    field.label = QStringLiteral("folder/name");
    field.text = m_state.scanName();
    // The row is captured by value, so the message can be rebuilt for each typed name without
    // relying on the feed's copy.
    field.messageFor = [row](const QString& name) { return scanMessage(row, name); };
    // A folder/name that could leave ~/Documents, or that names nothing, is never sent.
    field.enabled = [row](int button, const QString& name) {
        // View scan, Index anyway and Cancel do not use the name, so a bad one does not block
        // them.
        if (button != file && button != filePrivate)
            return true;
        const std::optional<QString> approved = approvedFor(row, name);
        // No folder at all is allowed; only one that is given has to pass the check.
        return !approved || isSafeFolderName(*approved);
    };
    DialogFacade::shared().showTextAlert(alert, field, this, [this, row](int index, const QString& name) {
        m_state.setScanName(name);
        m_filing.reset();
        // Cancel stands after the last action: after Index anyway, or after File private.
        const int cancel = (row.privateReason ? indexAnyway : filePrivate) + 1;
        if (index < 0 || index == cancel)
            return;
        switch (index) {
        case file:
        case filePrivate: {
            const std::optional<QString> approved = approvedFor(row, name);
            // Checked again on the answer, so that sending does not depend on the dialog having
            // disabled the button.
            if (approved && !isSafeFolderName(*approved))
                return;
            MissionJobs::ActionExtras extras;
            extras.approved = approved;
            m_chips.runChip(index == file ? fileChip(row) : filePrivateChip(row), extras);
            return;
        }
        case viewScan:
            // The sheet opens once the alert has gone.
            Scheduler::shared().after(std::chrono::milliseconds(kViewScanDelayMs), this,
                                      [this, row] { m_state.setScanView(row); });
            return;
        case indexAnyway:
            m_chips.runChip(indexAnywayChip(row));
            return;
        default:
            return;
        }
    });
}

QString ScanFiling::triageTitle(const std::optional<Mission>& mission)
{
    // Without a loaded mission the count is 0. The total comes from the feed and may be larger
    // than the number of rows listed.
    const qint64 total = mission ? mission->today.ingest.total : 0;
    return QStringLiteral("Triage all %1 notes in 0 Ingest?").arg(total);
}

QString ScanFiling::triageMessage(const std::optional<Mission>& mission)
{
    QStringList lines;
    if (mission) {
        const QList<Mission::IngestRow>& rows = mission->today.ingest.rows;
        for (qsizetype i = 0; i < rows.size() && i < 5; ++i)
            lines.append(QStringLiteral("\u2022 ") + rows[i].name);
        const qint64 total = mission->today.ingest.total;
        // With 8 rows and a total of 12, five names are listed and the line says 7 more; with 3
        // rows and a total of 3 there is no such line.
        if (lines.size() < total)
            lines.append(QStringLiteral("\u2026and %1 more").arg(total - lines.size()));
    }
    // The empty entry becomes a blank line between the names and the explanation when the lines
    // are joined.
    lines.append(QString());
    lines.append(QStringLiteral(
        "Claude on the home base files each into a Project, Area, Concept or Quote, and moves open "
        "journal to-dos to their Project or Area."));
    return lines.join(u'\n');
}

void ScanFiling::presentTriageAll()
{
    // One alert at a time: further requests are dropped until this one is answered.
    if (m_triageShown)
        return;
    m_triageShown = true;
    DialogFacade::Alert alert{triageTitle(m_store.mission()),
                              triageMessage(m_store.mission()),
                              {{QStringLiteral("Triage all"), DialogFacade::Role::normal},
                               {QStringLiteral("Cancel"), DialogFacade::Role::cancel}}};
    DialogFacade::shared().showAlert(alert, this, [this](int index) {
        // Cleared for either button, so the question can be asked again after a Cancel.
        m_triageShown = false;
        if (index == 0)
            m_agents.run(QStringLiteral("inbox"));
    });
}
