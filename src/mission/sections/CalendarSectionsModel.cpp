#include "mission/sections/CalendarSectionsModel.h"

#include "mission/MissionStore.h"
#include "mission/sections/TodaySectionsModel.h"

#include <algorithm>

CalendarSectionsModel::CalendarSectionsModel(MissionStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_rows(this, this)
{
    connect(&store, &MissionStore::missionChanged, this, &CalendarSectionsModel::rebuild);
    rebuild();
}

CalendarSectionsModel::~CalendarSectionsModel() = default;

const Mission::Event& CalendarSectionsModel::event(int item) const
{
    const Item& i = m_items.at(item);
    return m_calendar.upcoming.at(i.day).events.at(i.index);
}

void CalendarSectionsModel::activate(int item)
{
    if (canActivate(item))
        Q_EMIT openCalendar();
}

RowLines CalendarSectionsModel::calendarLines(int item) const
{
    if (m_items.at(item).kind == ItemKind::openButton) {
        RowLines button;
        RowLines::Line label;
        label.text = QStringLiteral("Open Calendar");
        label.symbol = QStringLiteral("calendar");
        label.tone = RowLines::Tone::accent;
        button.lines.append(label);
        if (m_noCalendarApp) {
            RowLines::Line why;
            why.text = noCalendarAppText();
            why.size = 11;
            why.tone = RowLines::Tone::warning;
            button.lines.append(why);
        }
        return button;
    }
    const Mission::CalendarInfo& info = m_calendar.calendars.at(m_items.at(item).index);
    RowLines row;
    RowLines::Line line;
    line.text = info.name;
    line.bold = true;
    line.after = info.kind;
    line.afterSize = 11;
    line.afterTone = RowLines::Tone::secondary;
    if (info.count >= 1) {
        line.trailing = QString::number(info.count) + QStringLiteral(" this week");
        line.trailingSize = 11;
        line.trailingTone = RowLines::Tone::muted;
    }
    row.lines.append(line);
    return row;
}

std::optional<QString> CalendarSectionsModel::footer() const
{
    if (m_calendar.synced.isEmpty())
        return std::nullopt;
    return QStringLiteral("Synced ") + m_calendar.synced;
}

QString CalendarSectionsModel::noCalendarAppText()
{
    return QStringLiteral("No calendar app is set to open calendars on this computer.");
}

void CalendarSectionsModel::calendarAppMissing()
{
    if (m_noCalendarApp)
        return;
    m_noCalendarApp = true;
    rebuild();
}

void CalendarSectionsModel::rebuild()
{
    const std::optional<Mission>& mission = m_store.mission();
    m_calendar = mission ? mission->calendar : Mission::CalendarSection{};
    m_items.clear();
    QList<RowEntry> entries;
    // With no calendar here and none in the feed, one sentence says why instead of seven empty
    // days.
    const bool noEvents = std::all_of(m_calendar.upcoming.cbegin(), m_calendar.upcoming.cend(),
                                      [](const Mission::Day& day) { return day.events.isEmpty(); });
    const std::optional<QString> missing = noEvents ? MissionStore::localCalendarMissing() : std::nullopt;
    if (missing)
        entries.append(RowEntry::empty(*missing));
    for (int d = 0; d < m_calendar.upcoming.size() && !missing; ++d) {
        const Mission::Day& day = m_calendar.upcoming.at(d);
        entries.append(RowEntry::header(day.day));
        if (day.events.isEmpty())
            entries.append(RowEntry::empty(QStringLiteral("Nothing scheduled.")));
        for (int e = 0; e < day.events.size(); ++e) {
            entries.append(RowEntry::of(int(m_items.size()), eventText(day.events.at(e))));
            m_items.append({ItemKind::event, d, e});
        }
    }
    entries.append(RowEntry::header(QStringLiteral("Calendars")));
    for (int c = 0; c < m_calendar.calendars.size(); ++c) {
        const Mission::CalendarInfo& info = m_calendar.calendars.at(c);
        entries.append(RowEntry::of(int(m_items.size()), info.name + QStringLiteral(", ") + info.kind +
                                                             QStringLiteral(", ") +
                                                             QString::number(info.count)));
        m_items.append({ItemKind::calendar, -1, c});
    }
    // The button stays the same row (and keeps the keyboard) when its note comes.
    const QString open = QStringLiteral("Open Calendar");
    entries.append(RowEntry::of(int(m_items.size()),
                                m_noCalendarApp ? open + QStringLiteral(". ") + noCalendarAppText() : open,
                                open));
    m_items.append({ItemKind::openButton, -1, 0});
    if (const std::optional<QString> synced = footer())
        entries.append(RowEntry::footer(*synced));
    m_rows.setEntries(std::move(entries));
    Q_EMIT changed();
}
