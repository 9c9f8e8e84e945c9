#pragma once

#include "mission/sections/RowLines.h"
#include "mission/sections/RowPainter.h"

#include <QColor>
#include <QFont>

#include <functional>

// Draws rows that their model describes as lines of text (RowLines): the search hits, calendars,
// card headers and details, maps of content, skills, archives and ingest log entries. A row that
// takes no input (its change runs) draws every line in the secondary tone.
class LinesRowPainter final : public RowPainter
{
public:
    using Rows = std::function<RowLines(int item)>;

    explicit LinesRowPainter(Rows rows);

    int height(int item, int width) const override;
    void paint(QPainter& painter, int item, const QRect& rect, const State& state) const override;

    static QColor toneColor(RowLines::Tone tone);
    static const QFont& lineFont(const RowLines::Line& line);
    static const QFont& afterFont(const RowLines::Line& line);

private:
    Rows m_rows;
};
