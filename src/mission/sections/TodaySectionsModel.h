#pragma once

#include "mission/Mission.h"
#include "mission/sections/NextRow.h"
#include "mission/sections/NextRowActions.h"
#include "mission/sections/RowListModel.h"

#include <QList>
#include <QObject>
#include <QUrl>

class MissionControlModel;

// What a screen reader reads for an event row (and what marks it as changed): time ("—" when
// empty), title, location and calendar when given.
QString eventText(const Mission::Event& event);

// The Today screen: "Happening", today's events, and "Due", the vault's checkbox items due today or
// overdue, each a group that folds. The open state of each group is kept in the standard defaults
// ("todayOpen.happening", "todayOpen.due", open unless set), so it survives a restart and every
// window shares it. The lists follow the store's feed and its pending set; the feed decides alone
// what is overdue, and nothing is sorted.
class TodaySectionsModel : public QObject, private RowSource
{
    Q_OBJECT
public:
    static constexpr const char* kHappeningKey = "todayOpen.happening";
    static constexpr const char* kDueKey = "todayOpen.due";

    explicit TodaySectionsModel(MissionControlModel& screen, QObject* parent = nullptr);
    ~TodaySectionsModel() override;

    bool happeningOpen() const;
    void setHappeningOpen(bool open);
    bool dueOpen() const;
    void setDueOpen(bool open);

    // The events (or "Nothing on the calendar today.") and the due rows (or "Nothing due.").
    RowListModel& happening() { return m_happening; }
    RowListModel& due() { return m_due; }
    const QList<Mission::Event>& events() const { return m_events; }
    const QList<NextRow>& dueRows() const { return m_dueRows; }
    bool isPending(int dueItem) const;
    // The due row's actions (its menu, edge buttons, click).
    RowActions actions(int item) const override;

Q_SIGNALS:
    void happeningOpenChanged();
    void dueOpenChanged();
    // A note to open in Obsidian.
    void openLink(const QUrl& url);

private:
    bool isEnabled(int item) const override;
    void activate(int item) override;
    void rebuild();
    void storedChanged(const QStringList& keys);

    MissionControlModel& m_screen;
    NextRowActions m_actions;
    PassiveRows m_plain;
    RowListModel m_happening;
    RowListModel m_due;
    QList<Mission::Event> m_events;
    QList<NextRow> m_dueRows;
};
