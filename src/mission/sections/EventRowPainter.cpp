#include "mission/sections/EventRowPainter.h"

#include "mission/sections/RowText.h"
#include "mission/sections/SectionKit.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kEventPadding = 8;
constexpr int kEventGap = 8;
constexpr int kEventLineGap = 2;
} // namespace

EventRowPainter::EventRowPainter(Events events)
    : m_events(std::move(events)), m_time(Theme::font(12)), m_title(Theme::font(13, true)),
      m_location(Theme::font(11)), m_calendar(Theme::font(10))
{
    // The widest span the calendars write (both ends with two-digit hours) stays on one line; a
    // monospaced look needs more than the column's usual width for it.
    const int widest = QFontMetrics(m_time).horizontalAdvance(QStringLiteral("12:00p\u201312:00p"));
    m_timeWidth = std::max(kTimeWidth, widest + 2);
}

QString EventRowPainter::timeText(const Mission::Event& event)
{
    return event.time.isEmpty() ? QStringLiteral("\u2014") : event.time;
}

int EventRowPainter::height(int item, int width) const
{
    const Mission::Event& event = m_events(item);
    const int inset = SectionKit::rowInset();
    const int column = std::max(1, width - 2 * inset - m_timeWidth - kEventGap);
    int h = RowText::height(m_title, event.title, column);
    if (!event.location.isEmpty())
        h += kEventLineGap + RowText::height(m_location, event.location, column);
    if (!event.calendar.isEmpty())
        h += kEventLineGap + RowText::height(m_calendar, event.calendar, column);
    h = std::max(h, RowText::height(m_time, timeText(event), m_timeWidth));
    return h + 2 * kEventPadding;
}

void EventRowPainter::paint(QPainter& painter, int item, const QRect& rect, const State&) const
{
    const Mission::Event& event = m_events(item);
    const int inset = SectionKit::rowInset();
    const QRect inner = rect.adjusted(inset, kEventPadding, -inset, -kEventPadding);
    // Both columns stand on the first line's baseline.
    const int baseline = QFontMetrics(m_title).ascent();
    const int timeTop = inner.top() + baseline - QFontMetrics(m_time).ascent();
    RowText::draw(painter, QRect(inner.left(), timeTop, m_timeWidth, inner.height()), m_time,
                  Theme::mutedColor(), timeText(event), 1);
    const QRect column(inner.left() + m_timeWidth + kEventGap, inner.top(),
                       inner.width() - m_timeWidth - kEventGap, inner.height());
    int y = column.top();
    y += RowText::draw(painter, QRect(column.left(), y, column.width(), column.height()), m_title,
                       Theme::foreground(), event.title);
    if (!event.location.isEmpty())
        y += kEventLineGap +
             RowText::draw(painter, QRect(column.left(), y + kEventLineGap, column.width(), column.height()),
                           m_location, Theme::mutedColor(), event.location);
    if (!event.calendar.isEmpty())
        RowText::draw(painter, QRect(column.left(), y + kEventLineGap, column.width(), column.height()),
                      m_calendar, Theme::secondaryColor(), event.calendar);
}
