#pragma once

#include "mission/sections/NextRow.h"
#include "mission/sections/RowPainter.h"

#include <QColor>
#include <QFont>

#include <functional>

// One next-action row: an accent bar in the note's folder colour, the note's name with its "PROJ"
// or "AREA" badge (unless compact), "NEXT" for a card's next to-do, the to-do's text (three lines
// at most) and the note below, then a grip; on a rounded card of its own outlined in the folder
// colour. While its to-do changes the bar fades and the text dims.
class NextRowPainter final : public RowPainter
{
public:
    using Rows = std::function<const NextRow&(int item)>;
    using Pending = std::function<bool(int item)>;

    NextRowPainter(Rows rows, Pending pending);

    int height(int item, int width) const override;
    void paint(QPainter& painter, int item, const QRect& rect, const State& state) const override;
    bool ownsBackground(int) const override { return true; }

    // Blue (pro) or phosphor (dos) for projects, warning orange for areas, else the secondary colour.
    static QColor folderColor(NextRow::Folder folder);

private:
    int textWidth(int width) const;

    Rows m_rows;
    Pending m_pending;
    QFont m_name;
    QFont m_badge;
    QFont m_next;
    QFont m_text;
    QFont m_note;
};
