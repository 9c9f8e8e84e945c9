#include "mission/sections/ArchivesSectionModel.h"

#include "mission/MissionJobs.h"
#include "mission/MissionNotes.h"
#include "mission/MissionStore.h"
#include "mission/sections/NoteLink.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace {

const QString kCheck = QStringLiteral("\u2713");

const QStringList& monthNames()
{
    static const QStringList names{"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    return names;
}

// The first seven characters as the reader sees them, or nothing when there are fewer.
QString monthKey(const QString& done)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, done);
    int count = 0;
    while (count < 7 && finder.toNextBoundary() >= 0)
        ++count;
    if (count < 7)
        return {};
    return done.left(finder.position());
}

QString monthTitle(const QString& key)
{
    const QStringList pieces = key.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.size() == 2) {
        bool ok = false;
        const QString& number = pieces.at(1);
        const bool digits =
            std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        const int month = digits ? number.toInt(&ok) : 0;
        if (ok && month >= 1 && month <= 12)
            return monthNames().at(month - 1) + QLatin1Char(' ') + pieces.first();
    }
    return key;
}

QString pendingKey(const Mission::Archive& archive)
{
    return archive.path ? *archive.path + QLatin1Char('#') + QString::number(archive.line) : QString();
}

} // namespace

ArchivesSectionModel::ArchivesSectionModel(MissionStore& store, MissionJobs& jobs, MissionNotes& notes,
                                           QObject* parent)
    : QObject(parent), m_store(store), m_jobs(jobs), m_notes(notes), m_rows(this, this)
{
    connect(&store, &MissionStore::missionChanged, this, &ArchivesSectionModel::rebuild);
    connect(&jobs, &MissionJobs::pendingChanged, this, [this] { m_rows.refresh(); });
    rebuild();
}

ArchivesSectionModel::~ArchivesSectionModel() = default;

QList<ArchiveMonth> ArchivesSectionModel::months(const QList<Mission::Archive>& rows)
{
    QList<ArchiveMonth> groups;
    QHash<QString, qsizetype> byKey;
    for (const Mission::Archive& archive : rows) {
        if (archive.glyph != kCheck)
            continue;
        const QString key = monthKey(archive.done);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            it = byKey.insert(key, groups.size());
            groups.append(key.isEmpty() ? ArchiveMonth{QStringLiteral("none"), QStringLiteral("No date"), {}}
                                        : ArchiveMonth{key, monthTitle(key), {}});
        }
        groups[*it].rows.append(archive);
    }
    return groups;
}

const Mission::Archive& ArchivesSectionModel::archive(int item) const
{
    return m_archives.at(m_items.at(item).index);
}

bool ArchivesSectionModel::isPending(int item) const
{
    const Mission::Archive& a = archive(item);
    return a.path && m_jobs.pending().contains(pendingKey(a));
}

RowLines ArchivesSectionModel::lines(int item) const
{
    const Mission::Archive& a = archive(item);
    RowLines row;
    row.padding = 6;
    if (isChecked(item)) {
        RowLines::Line text;
        text.text = a.text;
        text.size = 12;
        text.struck = true;
        text.tone = isPending(item) ? RowLines::Tone::secondary : RowLines::Tone::muted;
        RowLines::Line where;
        where.text = a.done.isEmpty() ? a.file : a.file + QStringLiteral(" \u00b7 ") + a.done;
        where.size = 10;
        where.tone = RowLines::Tone::secondary;
        row.lines = {text, where};
        return row;
    }
    row.glyph = a.glyph;
    RowLines::Line text;
    text.text = a.text;
    text.size = 12;
    RowLines::Line done;
    done.text = a.done;
    done.size = 10;
    done.tone = RowLines::Tone::secondary;
    row.lines = {text, done};
    return row;
}

RowActions ArchivesSectionModel::actions(int item) const
{
    RowActions a;
    if (!isChecked(item))
        return a;
    const Mission::Archive archive = this->archive(item);
    const QPointer<ArchivesSectionModel> self(const_cast<ArchivesSectionModel*>(this));
    // Restore only where it can do something: with the note's path and the line as it stands.
    if (archive.canRestore()) {
        const RowActions::Entry restore{QStringLiteral("Restore"), QStringLiteral("arrow.uturn.backward"),
                                        RowActions::Tint::blue, RowActions::Role::normal, [self, archive] {
                                            if (self)
                                                self->restore(archive);
                                        }};
        a.trailing = {restore};
        a.trailingFullSwipe = true;
        a.menu.append(restore);
    }
    a.menu.append({QStringLiteral("Open in Obsidian"), QStringLiteral("arrow.up.right.square"),
                   RowActions::Tint::none, RowActions::Role::normal, [self, file = archive.file] {
                       if (self)
                           Q_EMIT self->openLink(obsidianURL(file));
                   }});
    return a;
}

void ArchivesSectionModel::restore(const Mission::Archive& archive)
{
    if (!archive.canRestore() || m_jobs.pending().contains(pendingKey(archive)))
        return;
    m_notes.setTodo(*archive.path, archive.line, *archive.raw, false, false);
}

bool ArchivesSectionModel::canActivate(int item) const
{
    // The click opens the note, except while its change runs; roll-up rows take no click.
    return isChecked(item) && !isPending(item);
}

void ArchivesSectionModel::activate(int item)
{
    if (canActivate(item))
        Q_EMIT openLink(obsidianURL(archive(item).file));
}

void ArchivesSectionModel::rebuild()
{
    const std::optional<Mission>& mission = m_store.mission();
    m_archives = mission ? mission->archives : QList<Mission::Archive>();
    m_items.clear();
    QList<RowEntry> entries;
    // Indices into m_archives, by identity: the month groups copy their rows.
    QList<int> checked;
    QList<int> rollUp;
    for (int i = 0; i < m_archives.size(); ++i)
        (m_archives.at(i).glyph == kCheck ? checked : rollUp).append(i);
    if (checked.isEmpty()) {
        entries.append(RowEntry::header(QStringLiteral("Checked off")));
        entries.append(RowEntry::empty(QStringLiteral("No checked-off todos yet.")));
    } else {
        // The same grouping as months(), over indices.
        QList<QPair<QString, QList<int>>> groups;
        QHash<QString, qsizetype> byKey;
        for (const int i : checked) {
            const QString key = monthKey(m_archives.at(i).done);
            auto it = byKey.find(key);
            if (it == byKey.end()) {
                it = byKey.insert(key, groups.size());
                groups.append({key, {}});
            }
            groups[*it].second.append(i);
        }
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const QString& key = groups.at(g).first;
            entries.append(RowEntry::header(key.isEmpty() ? QStringLiteral("No date") : monthTitle(key)));
            for (const int i : groups.at(g).second) {
                const Mission::Archive& archive = m_archives.at(i);
                entries.append(
                    RowEntry::of(int(m_items.size()), archive.text,
                                 archive.path.value_or(archive.file) + u':' + QString::number(archive.line)));
                m_items.append({true, i});
            }
            if (g == groups.size() - 1)
                entries.append(RowEntry::footer(QStringLiteral("Right-click to restore.")));
        }
    }
    entries.append(RowEntry::header(QStringLiteral("Journal wrap roll-up")));
    if (rollUp.isEmpty())
        entries.append(RowEntry::empty(QStringLiteral("No sessions logged yet.")));
    for (const int i : rollUp) {
        entries.append(RowEntry::of(int(m_items.size()),
                                    m_archives.at(i).glyph + QLatin1Char(' ') + m_archives.at(i).text));
        m_items.append({false, i});
    }
    entries.append(RowEntry::footer(QStringLiteral("\u25c6 evidence \u00b7 \u25c7 claim")));
    m_rows.setEntries(std::move(entries));
}
