/*
 * Lists the ingest log and offers to take back calendar adds. A mission change runs rebuild(),
 * which copies the log and sets new entries, while a change of the pending jobs only refreshes the
 * rows. Item numbers are positions in m_log. An undo goes from a row's action to the jobs, whose
 * pending set then decides through isPending() whether the row can be clicked.
 */
#include "mission/sections/LogSectionModel.h"

#include "mission/MissionJobs.h"
#include "mission/MissionStore.h"
#include "mission/sections/NoteLink.h"

#include <QPointer>

LogSectionModel::LogSectionModel(MissionStore& store, MissionJobs& jobs, QObject* parent)
    : QObject(parent), m_store(store), m_jobs(jobs), m_rows(this, this)
{
    connect(&store, &MissionStore::missionChanged, this, &LogSectionModel::rebuild);
    // The entries hold nothing about pending work, so they need no rebuild here.
    connect(&jobs, &MissionJobs::pendingChanged, this, [this] { m_rows.refresh(); });
    rebuild();
}

LogSectionModel::~LogSectionModel() = default;

QUrl LogSectionModel::link(const Mission::LogRow& row)
{
    return obsidianURL(QStringLiteral("System/Ingest Log"), row.heading);
}

bool LogSectionModel::isPending(int item) const
{
    const Mission::LogRow& row = m_log.at(item);
    // A row with undo "abc" is pending while the set holds "cal|abc"; a row without one never is.
    return row.undo && m_jobs.pending().contains(QStringLiteral("cal|") + *row.undo);
}

RowLines LogSectionModel::lines(int item) const
{
    const Mission::LogRow& row = m_log.at(item);
    RowLines out;
    out.padding = 6;
    RowLines::Line what;
    // An entry without its own description shows its heading, so the first line is not left blank.
    what.text = row.what.isEmpty() ? row.heading : row.what;
    what.size = 12;
    RowLines::Line when;
    when.text = row.who.isEmpty() ? row.when : row.when + QStringLiteral(" \u00b7 ") + row.who;
    when.size = 10;
    when.tone = RowLines::Tone::secondary;
    out.lines = {what, when};
    return out;
}

RowActions LogSectionModel::actions(int item) const
{
    RowActions a;
    const Mission::LogRow& row = m_log.at(item);
    // Past this test the undo value is present and not empty, which the *row.undo below relies on.
    if (!canUndo(row))
        return a;
    // actions() is const but undo() is not, hence the cast. The entry holds a QPointer and its own
    // copy of the uid, so it does nothing once the model is gone and keeps its target when a
    // rebuild replaces m_log.
    const QPointer<LogSectionModel> self(const_cast<LogSectionModel*>(this));
    const RowActions::Entry undo{QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"),
                                 RowActions::Tint::blue, RowActions::Role::normal, [self, uid = *row.undo] {
                                     if (self)
                                         self->undo(uid);
                                 }};
    a.trailing = {undo};
    a.trailingFullSwipe = true;
    a.menu = {undo};
    return a;
}

void LogSectionModel::undo(const QString& uid)
{
    // The jobs skip a uid whose undo is already under way.
    m_jobs.undoCalendarAdd(uid);
}

void LogSectionModel::activate(int item)
{
    if (canActivate(item))
        Q_EMIT openLink(link(m_log.at(item)));
}

void LogSectionModel::rebuild()
{
    const std::optional<Mission>& mission = m_store.mission();
    m_log = mission ? mission->ingestLog : QList<Mission::LogRow>();
    QList<RowEntry> entries{RowEntry::header(QStringLiteral("Ingest Log"))};
    if (m_log.isEmpty())
        entries.append(RowEntry::empty(QStringLiteral("No ingest entries yet.")));
    // One row that can be undone is enough for the footer hint; an empty log has none.
    bool undoable = false;
    for (int i = 0; i < m_log.size(); ++i) {
        const Mission::LogRow& row = m_log.at(i);
        entries.append(
            RowEntry::of(i, row.stamp + QLatin1Char(' ') + row.when + QLatin1Char(' ') + row.what));
        undoable = undoable || canUndo(row);
    }
    if (undoable)
        entries.append(RowEntry::footer(QStringLiteral("Right-click to undo a calendar add.")));
    m_rows.setEntries(std::move(entries));
}
