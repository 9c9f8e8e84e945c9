/*
 * Turns the feed's ingest rows into the entries of the capture list and the lines around it. A
 * change of the mission or of the hidden keys runs rebuild(), which copies the ingest, filters it
 * into m_visible, sets the list's entries and then emits changed(). The header, count line, hint
 * and button test are worked out from those two copies whenever they are asked for, so they agree
 * with the last rebuild.
 */
#include "mission/sections/IngestSectionModel.h"

#include "mission/MissionControlModel.h"
#include "mission/MissionJobs.h"
#include "mission/MissionScreenState.h"
#include "mission/MissionStore.h"
#include "platform/KeyValueStore.h"

#include <QPointer>

QString ingestRowText(const Mission::IngestRow& row)
{
    // Empty parts are left out, not joined as blanks: name "scan", kind "PDF" and age "2d" without
    // a home or gist read "scan, PDF · 2d".
    QStringList parts{row.name, row.kind + QStringLiteral(" \u00b7 ") + row.age};
    if (const std::optional<QString> home = ingestHomeLine(row))
        parts.append(*home);
    if (!row.gist.isEmpty())
        parts.append(row.gist);
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> ingestHomeLine(const Mission::IngestRow& row)
{
    if (row.proposed || !row.home || row.home->isEmpty())
        return std::nullopt;
    return row.home;
}

IngestSectionModel::IngestSectionModel(MissionControlModel& screen, QObject* parent)
    : QObject(parent), m_screen(screen), m_actions(screen,
                                                   [self = QPointer(this)](const QUrl& url) {
                                                       // The callback holds a QPointer, not a bare this, so
                                                       // a call after the model is destroyed does nothing.
                                                       if (self)
                                                           Q_EMIT self->openLink(url);
                                                   }),
      m_rows(this, this)
{
    MissionStore& store = screen.store();
    connect(&store, &MissionStore::missionChanged, this, &IngestSectionModel::rebuild);
    connect(&screen.jobs(), &MissionJobs::hiddenKeysChanged, this, &IngestSectionModel::rebuild);
    // The rows do not depend on this key, so the list is not rebuilt; changed() is enough to have
    // showsTriageAll() asked again.
    connect(KeyValueStore::center(), &KeyValueStoreCenter::storeChanged, this,
            [this](KeyValueStore* store, const QStringList& keys) {
                // A reload names no keys; the actions are read afresh anyway.
                if (store == &KeyValueStore::standard() &&
                    (keys.isEmpty() || keys.contains(QStringLiteral("missionMissing"))))
                    Q_EMIT changed();
            });
    // m_rows is constructed before m_ingest and m_visible, so the list gets its first entries
    // here, once all members exist.
    rebuild();
}

IngestSectionModel::~IngestSectionModel() = default;

QString IngestSectionModel::header() const
{
    if (m_ingest.total > 0)
        return QStringLiteral("Ingest (%1)").arg(m_ingest.total);
    return QStringLiteral("Ingest");
}

std::optional<QString> IngestSectionModel::moreLine() const
{
    // Hidden rows still count as listed, so hiding a row never raises the number.
    const qint64 more = m_ingest.total - m_ingest.rows.size();
    // With a total of 12, 10 rows listed and 3 of them hidden, this says 2 more. With every listed
    // row hidden there is no line, even if more items wait.
    if (m_visible.isEmpty() || more <= 0)
        return std::nullopt;
    return QStringLiteral("\u2026and %1 more in 0 Ingest").arg(more);
}

std::optional<QString> IngestSectionModel::footer() const
{
    if (m_visible.isEmpty())
        return std::nullopt;
    return QStringLiteral("right-click a scan to view or file private \u00b7 point at a row: delete or done "
                          "on the right \u00b7 file or AI on the left");
}

bool IngestSectionModel::showsTriageAll() const
{
    return !m_visible.isEmpty() && !IngestRowActions::missing().contains(QStringLiteral("scripts"));
}

void IngestSectionModel::triageAll()
{
    Q_EMIT m_screen.state().triageAllRequested();
}

RowActions IngestSectionModel::actions(int item) const
{
    // The item indexes m_visible, not the feed's rows, and must be in range for at().
    return m_actions.actions(m_visible.at(item), IngestRowActions::missing());
}

void IngestSectionModel::activate(int item)
{
    m_actions.open(m_visible.at(item));
}

void IngestSectionModel::rebuild()
{
    const MissionStore& store = m_screen.store();
    const std::optional<Mission>& mission = store.mission();
    // Without a mission a default Ingest replaces the old one, so no row of an earlier feed stays
    // in the list.
    m_ingest = mission ? mission->today.ingest : Mission::Ingest{};
    const QSet<QString>& hidden = m_screen.jobs().hiddenKeys();
    m_visible.clear();
    m_visible.reserve(m_ingest.rows.size());
    for (const Mission::IngestRow& row : std::as_const(m_ingest.rows)) {
        if (!hidden.contains(row.path))
            m_visible.append(row);
    }
    QList<RowEntry> entries;
    entries.reserve(m_visible.size() + 1);
    if (m_visible.isEmpty())
        entries.append(RowEntry::empty(QStringLiteral("Nothing waiting in 0 Ingest.")));
    // Numbers follow the filtered list: of A, B and C with B hidden, A is 0 and C is 1.
    for (int i = 0; i < m_visible.size(); ++i) {
        entries.append(RowEntry::of(i, ingestRowText(m_visible.at(i)), m_visible.at(i).path));
    }
    // m_visible is complete by now, so an item number in the new entries finds its row in
    // actions() and activate().
    m_rows.setEntries(std::move(entries));
    Q_EMIT changed();
}
