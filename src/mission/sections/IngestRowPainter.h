#pragma once

#include "mission/Mission.h"
#include "mission/sections/RowPainter.h"

#include <QFont>

#include <functional>

// One capture-folder item as a row: its name (two lines at most) with its kind and age on the first
// line's baseline, its home when no home is proposed, and its gist (three lines at most).
class IngestRowPainter final : public RowPainter
{
public:
    using Rows = std::function<const Mission::IngestRow&(int item)>;

    explicit IngestRowPainter(Rows rows);

    int height(int item, int width) const override;
    void paint(QPainter& painter, int item, const QRect& rect, const State& state) const override;

    // "kind · age".
    static QString metaText(const Mission::IngestRow& row);

private:
    Rows m_rows;
    QFont m_name;
    QFont m_meta;
    QFont m_home;
    QFont m_gist;
};
