#pragma once

#include "mission/Mission.h"
#include "mission/sections/RowLines.h"
#include "mission/sections/RowListModel.h"

#include <QObject>

#include <optional>

class MissionStore;

// The Calendar screen: one group per coming day with its events ("Nothing scheduled." for a day
// without), then the calendars that feed them with this week's count of each, and when the data
// was last synced. Read-only; follows the feed.
class CalendarSectionsModel : public QObject, private RowSource
{
    Q_OBJECT
public:
    explicit CalendarSectionsModel(MissionStore& store, QObject* parent = nullptr);
    ~CalendarSectionsModel() override;

    RowListModel& rows() { return m_rows; }
    bool isEvent(int item) const { return m_items.at(item).kind == ItemKind::event; }
    const Mission::Event& event(int item) const;
    // A calendar's row, or the "Open Calendar" button after them.
    RowLines calendarLines(int item) const;
    // The item of the "Open Calendar" button.
    int openCalendarItem() const { return int(m_items.size()) - 1; }
    // "Synced <synced>" when the feed says when.
    std::optional<QString> footer() const;
    // The desktop had no calendar app to start: the button's row says so under its label.
    void calendarAppMissing();
    static QString noCalendarAppText();

Q_SIGNALS:
    void changed();
    // The button asks for the desktop's calendar application.
    void openCalendar();

private:
    enum class ItemKind
    {
        event,
        calendar,
        openButton,
    };
    struct Item
    {
        ItemKind kind = ItemKind::event;
        int day = -1;
        int index = 0;
    };
    bool canActivate(int item) const override { return m_items.at(item).kind == ItemKind::openButton; }
    void activate(int item) override;
    void rebuild();

    MissionStore& m_store;
    RowListModel m_rows;
    Mission::CalendarSection m_calendar;
    QList<Item> m_items;
    bool m_noCalendarApp = false;
};
