#include "mission/sections/TodaySectionsModel.h"

#include "mission/MissionControlModel.h"
#include "mission/MissionJobs.h"
#include "mission/MissionStore.h"
#include "platform/KeyValueStore.h"

#include <QPointer>

namespace {

bool storedOpen(const char* key)
{
    return KeyValueStore::standard().boolean(QLatin1StringView(key)).value_or(true);
}

} // namespace

QString eventText(const Mission::Event& event)
{
    QStringList parts{event.time.isEmpty() ? QStringLiteral("\u2014") : event.time, event.title};
    for (const QString& more : {event.location, event.calendar}) {
        if (!more.isEmpty())
            parts.append(more);
    }
    return parts.join(QStringLiteral(", "));
}

TodaySectionsModel::TodaySectionsModel(MissionControlModel& screen, QObject* parent)
    : QObject(parent), m_screen(screen), m_actions(screen,
                                                   [self = QPointer(this)](const QUrl& url) {
                                                       if (self)
                                                           Q_EMIT self->openLink(url);
                                                   }),
      m_happening(&m_plain, this), m_due(this, this)
{
    MissionStore& store = screen.store();
    connect(&store, &MissionStore::missionChanged, this, &TodaySectionsModel::rebuild);
    connect(&screen.jobs(), &MissionJobs::pendingChanged, this, [this] { m_due.refresh(); });
    connect(KeyValueStore::center(), &KeyValueStoreCenter::storeChanged, this,
            [this](KeyValueStore* changed, const QStringList& keys) {
                if (changed == &KeyValueStore::standard())
                    storedChanged(keys);
            });
    rebuild();
}

TodaySectionsModel::~TodaySectionsModel() = default;

bool TodaySectionsModel::happeningOpen() const
{
    return storedOpen(kHappeningKey);
}

void TodaySectionsModel::setHappeningOpen(bool open)
{
    if (open == happeningOpen())
        return;
    KeyValueStore::standard().setValue(QLatin1StringView(kHappeningKey), open);
}

bool TodaySectionsModel::dueOpen() const
{
    return storedOpen(kDueKey);
}

void TodaySectionsModel::setDueOpen(bool open)
{
    if (open == dueOpen())
        return;
    KeyValueStore::standard().setValue(QLatin1StringView(kDueKey), open);
}

void TodaySectionsModel::storedChanged(const QStringList& keys)
{
    // Written here or by another window: every screen follows the stored value.
    // A reload of the file names no keys.
    if (keys.isEmpty() || keys.contains(QLatin1StringView(kHappeningKey)))
        Q_EMIT happeningOpenChanged();
    if (keys.isEmpty() || keys.contains(QLatin1StringView(kDueKey)))
        Q_EMIT dueOpenChanged();
}

bool TodaySectionsModel::isPending(int dueItem) const
{
    return m_dueRows.at(dueItem).isPending(m_screen.jobs().pending());
}

RowActions TodaySectionsModel::actions(int item) const
{
    return m_actions.actions(m_dueRows.at(item));
}

bool TodaySectionsModel::isEnabled(int item) const
{
    return !isPending(item);
}

void TodaySectionsModel::activate(int item)
{
    m_actions.open(m_dueRows.at(item));
}

void TodaySectionsModel::rebuild()
{
    const std::optional<Mission>& mission = m_screen.store().mission();
    m_events = mission ? mission->today.calendar : QList<Mission::Event>();
    m_dueRows.clear();
    if (mission) {
        m_dueRows.reserve(mission->today.due.size());
        for (const Mission::Due& due : mission->today.due)
            m_dueRows.append(NextRow::fromDue(due));
    }

    QList<RowEntry> happening;
    if (m_events.isEmpty())
        happening.append(RowEntry::empty(
            MissionStore::localCalendarMissing().value_or(QStringLiteral("Nothing on the calendar today."))));
    for (int i = 0; i < m_events.size(); ++i)
        happening.append(RowEntry::of(i, eventText(m_events.at(i))));
    m_happening.setEntries(std::move(happening));

    QList<RowEntry> due;
    if (m_dueRows.isEmpty())
        due.append(RowEntry::empty(QStringLiteral("Nothing due.")));
    for (int i = 0; i < m_dueRows.size(); ++i) {
        const NextRow& row = m_dueRows.at(i);
        due.append(RowEntry::of(
            i,
            row.next.name + QStringLiteral(": ") + (row.next.todo ? row.next.todo->text : QString()) +
                QStringLiteral(", ") + row.note.value_or(QString()),
            row.next.path + u':' + QString::number(row.next.todo ? row.next.todo->line : 0)));
    }
    m_due.setEntries(std::move(due));
}
