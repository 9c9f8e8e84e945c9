#include "mission/mail/RowsSectionModel.h"

#include "mission/MissionChipFlow.h"
#include "mission/MissionJobs.h"
#include "mission/MissionStore.h"
#include "mission/mail/MailRowsModel.h"
#include "ui/DialogFacade.h"

#include <QPointer>

namespace {

// Runs the chips one after another, each started only when the one before has ended.
void runInOrder(QPointer<MissionChipFlow> flow, QList<Mission::Chip> chips)
{
    if (!flow || chips.isEmpty())
        return;
    const Mission::Chip next = chips.takeFirst();
    flow->runChip(next, {}, true, [flow, chips] { runInOrder(flow, chips); });
}

bool isHidden(const Mission::Row& row, const QSet<QString>& hidden)
{
    return std::any_of(row.buttons.begin(), row.buttons.end(),
                       [&hidden](const Mission::Chip& chip) { return hidden.contains(chip.text); });
}

} // namespace

RowsSectionModel::RowsSectionModel(MissionSection feed, MissionStore& store, MissionJobs& jobs,
                                   MissionChipFlow& chips, QObject* parent)
    : QObject(parent), m_feed(feed), m_store(store), m_jobs(jobs), m_chips(chips),
      m_items(new MailRowsModel(this))
{
    connect(&m_store, &MissionStore::missionChanged, this, &RowsSectionModel::followFeed);
    connect(&m_jobs, &MissionJobs::hiddenKeysChanged, this, [this] {
        updateItems();
        Q_EMIT changed();
    });
    connect(&m_store, &MissionStore::checkingChanged, this, &RowsSectionModel::changed);
    m_rows = rowsOf(m_store.mission(), m_feed);
    updateItems();
}

RowsSectionModel::~RowsSectionModel() = default;

QList<Mission::Row> RowsSectionModel::rowsOf(const std::optional<Mission>& mission, MissionSection feed)
{
    if (!mission)
        return {};
    return feed == MissionSection::email ? mission->email : mission->messages;
}

QList<Mission::Row> RowsSectionModel::shownRows() const
{
    const QSet<QString>& hidden = m_jobs.hiddenKeys();
    if (hidden.isEmpty())
        return m_rows;
    QList<Mission::Row> shown;
    shown.reserve(m_rows.size());
    for (const Mission::Row& row : m_rows) {
        if (!isHidden(row, hidden))
            shown.append(row);
    }
    return shown;
}

QString RowsSectionModel::headerText() const
{
    return QStringLiteral("UNREAD \u00b7 ") + QString::number(m_rows.size());
}

bool RowsSectionModel::checking() const
{
    return m_store.checking().contains(m_feed);
}

std::optional<QString> RowsSectionModel::note() const
{
    if (m_feed != MissionSection::messages || !m_store.mission())
        return std::nullopt;
    const std::optional<QString>& drift = m_store.mission()->textDrift;
    if (!drift || drift->isEmpty())
        return std::nullopt;
    return drift;
}

QString RowsSectionModel::emptyText() const
{
    if (checking())
        return m_feed == MissionSection::email ? QStringLiteral("Checking mail\u2026")
                                               : QStringLiteral("Checking texts\u2026");
    return m_feed == MissionSection::email ? QStringLiteral("Inbox is empty.")
                                           : QStringLiteral("No unread texts.");
}

QString RowsSectionModel::selectTitle() const
{
    return m_selecting ? QStringLiteral("Done") : QStringLiteral("Select");
}

void RowsSectionModel::toggleSelecting()
{
    m_selecting = !m_selecting;
    m_picked.clear();
    updateItems();
    Q_EMIT changed();
}

void RowsSectionModel::togglePick(const QString& rowId)
{
    if (!m_selecting)
        return;
    if (!m_picked.remove(rowId))
        m_picked.insert(rowId);
    updateItems();
    Q_EMIT changed();
}

QString RowsSectionModel::allTitle() const
{
    return m_picked.size() == shownRows().size() ? QStringLiteral("None") : QStringLiteral("All");
}

void RowsSectionModel::pickAllOrNone()
{
    if (!m_selecting)
        return;
    const QList<Mission::Row> shown = shownRows();
    if (m_picked.size() == shown.size()) {
        m_picked.clear();
    } else {
        m_picked.clear();
        for (const Mission::Row& row : shown)
            m_picked.insert(row.id);
    }
    updateItems();
    Q_EMIT changed();
}

QList<Mission::Chip> RowsSectionModel::deleteChips() const
{
    QList<Mission::Chip> chips;
    if (m_picked.isEmpty())
        return chips;
    for (const Mission::Row& row : shownRows()) {
        if (!m_picked.contains(row.id))
            continue;
        for (const Mission::Chip& chip : row.buttons) {
            if (chip.label.toLower().startsWith(u"delete")) {
                chips.append(chip);
                break;
            }
        }
    }
    return chips;
}

QString RowsSectionModel::deleteTitle() const
{
    return QStringLiteral("Delete ") + QString::number(deleteChips().size());
}

void RowsSectionModel::requestDelete()
{
    const qsizetype n = deleteChips().size();
    if (n == 0 || m_confirming)
        return;
    m_confirming = true;
    Q_EMIT changed();
    const QString count = QString::number(n);
    DialogFacade::Alert alert{QStringLiteral("Delete ") + count + QLatin1Char('?'),
                              QString(),
                              {{QStringLiteral("Delete ") + count, DialogFacade::Role::destructive},
                               {QStringLiteral("Cancel"), DialogFacade::Role::cancel}}};
    DialogFacade::shared().showAlert(alert, this, [this](int index) {
        m_confirming = false;
        if (index != 0) {
            Q_EMIT changed();
            return;
        }
        // The chips as they stand now; selection ends before the first job starts.
        const QList<Mission::Chip> chips = deleteChips();
        m_selecting = false;
        m_picked.clear();
        updateItems();
        Q_EMIT changed();
        runInOrder(&m_chips, chips);
    });
}

void RowsSectionModel::followFeed()
{
    QList<Mission::Row> rows = rowsOf(m_store.mission(), m_feed);
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    updateItems();
    Q_EMIT changed();
}

void RowsSectionModel::updateItems()
{
    m_items->setRows(shownRows());
    m_items->setPicked(m_selecting ? std::optional<QSet<QString>>(m_picked) : std::nullopt);
}
