#include "mission/sections/IngestRowActions.h"

#include "core/HomeBaseStore.h"
#include "mission/MissionChipFlow.h"
#include "mission/MissionControlModel.h"
#include "mission/MissionJobs.h"
#include "mission/MissionScreenState.h"
#include "mission/sections/NoteLink.h"
#include "platform/KeyValueStore.h"
#include "ui/DialogFacade.h"

#include <QPointer>

namespace {

const QString kScan = QStringLiteral("scan");
const QString kReminder = QStringLiteral("reminder");

bool hasControl(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

QString trimIngestBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

Mission::Chip chipFor(const Mission::IngestRow& row, const char* label, const char* script, bool billed)
{
    return {QLatin1StringView(label), QLatin1StringView(script), row.path, billed};
}

} // namespace

IngestRowActions::IngestRowActions(MissionControlModel& screen, Opener open)
    : m_screen(screen), m_open(std::move(open))
{}

QSet<QString> IngestRowActions::missing()
{
    return HomeBaseStore::commaSet(
        KeyValueStore::standard().string(QStringLiteral("missionMissing")).value_or(QString()));
}

QString IngestRowActions::privatePath(const Mission::IngestRow& row)
{
    const QString text = row.proposed.value_or(row.name).trimmed();
    QStringList pieces;
    for (const QString& raw : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString piece = trimIngestBlanks(raw);
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String("..") ||
            hasControl(piece))
            continue;
        pieces.append(piece);
    }
    static const QStringList kFolders{QStringLiteral("private"), QStringLiteral("id"),
                                      QStringLiteral("taxes")};
    if (pieces.size() >= 2 && kFolders.contains(pieces.first()))
        return pieces.join(QLatin1Char('/'));
    return QStringLiteral("private/") + (pieces.isEmpty() ? QStringLiteral("Scan") : pieces.last());
}

Mission::Chip IngestRowActions::deleteChip(const Mission::IngestRow& row)
{
    return chipFor(row, "delete", "brain-ingest-delete", false);
}

Mission::Chip IngestRowActions::completeChip(const Mission::IngestRow& row)
{
    return chipFor(row, "complete", "brain-reminder-complete", false);
}

Mission::Chip IngestRowActions::triageChip(const Mission::IngestRow& row)
{
    return chipFor(row, "triage", "brain-triage-note", true);
}

Mission::Chip IngestRowActions::privateChip(const Mission::IngestRow& row)
{
    return chipFor(row, "file private",
                   row.privateReason ? "brain-scan-file-private" : "brain-scan-make-private", false);
}

RowActions IngestRowActions::actions(const Mission::IngestRow& row, const QSet<QString>& missing) const
{
    using Entry = RowActions::Entry;
    using Tint = RowActions::Tint;
    const IngestRowActions self = *this;
    const bool ingest = !missing.contains(QStringLiteral("ingest"));
    const bool scripts = !missing.contains(QStringLiteral("scripts"));
    const bool scans = !missing.contains(QStringLiteral("scans"));
    const bool scan = row.kind == kScan;
    const bool reminder = row.kind == kReminder;
    const bool proposal = row.proposed.has_value();
    const bool agent = !row.privateReason && ingest;

    const auto entry = [](const QString& title, const char* symbol, Tint tint, std::function<void()> run) {
        return Entry{title, QLatin1StringView(symbol), tint, RowActions::Role::normal, std::move(run)};
    };
    const auto remove = [self, row] { self.run(deleteChip(row)); };
    const auto complete = [self, row] { self.run(completeChip(row)); };
    const auto file = [self, row] { self.fileOrTriage(row); };
    const auto ai = [self, row] { self.sendToAI(row); };
    const auto askPrivate = [self, row] { self.askPrivate(row); };
    const auto view = [self, row] { self.viewScan(row); };

    RowActions a;
    if (ingest) {
        a.trailing.append(entry(QStringLiteral("Delete"), "trash", Tint::red, remove));
        if (reminder && scripts)
            a.trailing.append(entry(QStringLiteral("Done"), "checkmark", Tint::green, complete));
    }
    if (ingest)
        a.leading.append(entry(proposal ? QStringLiteral("File") : QStringLiteral("Triage"),
                               "tray.and.arrow.down", Tint::orange, file));
    if (agent)
        a.leading.append(entry(QStringLiteral("AI"), "sparkles", Tint::indigo, ai));
    if (scan && scans)
        a.leading.append(entry(QStringLiteral("Private"), "lock", Tint::purple, askPrivate));
    if (scan)
        a.leading.append(entry(QStringLiteral("View"), "doc.text.magnifyingglass", Tint::blue, view));

    if (scan)
        a.menu.append(entry(QStringLiteral("View scan"), "doc.text.magnifyingglass", Tint::none, view));
    a.menu.append(entry(QStringLiteral("Open in Obsidian"), "arrow.up.right.square", Tint::none,
                        [self, row] { self.open(row); }));
    if (ingest)
        a.menu.append(entry(proposal ? QStringLiteral("File\u2026") : QStringLiteral("Triage"),
                            "tray.and.arrow.down", Tint::none, file));
    if (agent)
        a.menu.append(entry(QStringLiteral("Send to AI"), "sparkles", Tint::none, ai));
    if (scan && scans)
        a.menu.append(entry(QStringLiteral("File private"), "lock", Tint::none, askPrivate));
    if (ingest && reminder && scripts)
        a.menu.append(entry(QStringLiteral("Complete reminder"), "checkmark", Tint::none, complete));
    if (ingest) {
        Entry del = entry(QStringLiteral("Delete"), "trash", Tint::none, remove);
        del.role = RowActions::Role::destructive;
        a.menu.append(del);
    }
    return a;
}

void IngestRowActions::open(const Mission::IngestRow& row) const
{
    if (m_open)
        m_open(obsidianURL(withoutExtension(row.path)));
}

void IngestRowActions::run(const Mission::Chip& chip, const std::optional<QString>& approved) const
{
    // A second tap while the first job is under way sends nothing.
    if (m_screen.jobs().pending().contains(chip.identity()))
        return;
    MissionJobs::ActionExtras extras;
    extras.approved = approved;
    m_screen.chips().runChip(chip, extras);
}

void IngestRowActions::fileOrTriage(const Mission::IngestRow& row) const
{
    if (row.proposed)
        Q_EMIT m_screen.state().scanFileRequested(row);
    else
        Q_EMIT m_screen.state().confirmRequested(triageChip(row));
}

void IngestRowActions::sendToAI(const Mission::IngestRow& row) const
{
    Q_EMIT m_screen.state().agentIngestRequested(row);
}

void IngestRowActions::viewScan(const Mission::IngestRow& row) const
{
    m_screen.state().setScanView(row);
}

void IngestRowActions::askPrivate(const Mission::IngestRow& row) const
{
    const QString path = privatePath(row);
    DialogFacade::Alert alert;
    alert.title = QStringLiteral("File this privately?");
    alert.message = QStringLiteral("Moves the PDF to ~/Documents/") + path +
                    QStringLiteral(" and removes the text. No model reads it.");
    alert.buttons = {{QStringLiteral("File private"), DialogFacade::Role::normal},
                     {QStringLiteral("Cancel"), DialogFacade::Role::cancel}};
    const QPointer<MissionControlModel> screen(&m_screen);
    const IngestRowActions self = *this;
    DialogFacade::shared().showAlert(alert, &m_screen, [self, screen, row, path](int index) {
        if (screen && index == 0)
            self.run(privateChip(row), path);
    });
}
