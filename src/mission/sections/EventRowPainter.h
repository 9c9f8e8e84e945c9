#pragma once

#include "mission/Mission.h"
#include "mission/sections/RowPainter.h"

#include <QFont>
#include <QList>

#include <functional>

// One calendar event as a row: its time (or "—") in a column 78 points wide, or as wide as the
// look's font needs for a span such as "11:00p–11:30p" on one line, then its title, its location
// and its calendar when given, every text as written. The Today and Calendar screens.
class EventRowPainter final : public RowPainter
{
public:
    using Events = std::function<const Mission::Event&(int item)>;

    explicit EventRowPainter(Events events);

    int height(int item, int width) const override;
    void paint(QPainter& painter, int item, const QRect& rect, const State& state) const override;

    static constexpr int kTimeWidth = 78;
    static QString timeText(const Mission::Event& event);
    // The time column's width in the look's font.
    int timeWidth() const { return m_timeWidth; }

private:
    Events m_events;
    QFont m_time;
    QFont m_title;
    QFont m_location;
    QFont m_calendar;
    int m_timeWidth = kTimeWidth;
};
