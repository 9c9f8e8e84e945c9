#include "mission/sections/IngestRowPainter.h"

#include "mission/sections/IngestSectionModel.h"
#include "mission/sections/RowText.h"
#include "mission/sections/SectionKit.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kIngestPadding = 9;
constexpr int kIngestLineGap = 4;
constexpr int kSpacer = 6;
} // namespace

IngestRowPainter::IngestRowPainter(Rows rows)
    : m_rows(std::move(rows)), m_name(Theme::font(13, true)), m_meta(Theme::font(10)),
      m_home(Theme::font(11)), m_gist(Theme::font(12))
{}

QString IngestRowPainter::metaText(const Mission::IngestRow& row)
{
    return row.kind + QStringLiteral(" \u00b7 ") + row.age;
}

int IngestRowPainter::height(int item, int width) const
{
    const Mission::IngestRow& row = m_rows(item);
    const int inner = std::max(1, width - 2 * SectionKit::rowInset());
    const int meta = RowText::width(m_meta, metaText(row));
    int h = RowText::height(m_name, row.name, std::max(1, inner - meta - kSpacer), 2);
    if (const std::optional<QString> home = ingestHomeLine(row))
        h += kIngestLineGap + RowText::height(m_home, *home, inner);
    if (!row.gist.isEmpty())
        h += kIngestLineGap + RowText::height(m_gist, row.gist, inner, 3);
    return h + 2 * kIngestPadding;
}

void IngestRowPainter::paint(QPainter& painter, int item, const QRect& rect, const State&) const
{
    const Mission::IngestRow& row = m_rows(item);
    const int inset = SectionKit::rowInset();
    const QRect inner = rect.adjusted(inset, kIngestPadding, -inset, -kIngestPadding);
    const QString meta = metaText(row);
    const int metaWidth = RowText::width(m_meta, meta);
    const int nameWidth = std::max(1, inner.width() - metaWidth - kSpacer);
    int y = inner.top();
    const int nameHeight = RowText::draw(painter, QRect(inner.left(), y, nameWidth, inner.height()), m_name,
                                         Theme::foreground(), row.name, 2);
    // The kind and age stand on the name's first baseline.
    const int baseline = y + QFontMetrics(m_name).ascent();
    painter.setFont(m_meta);
    painter.setPen(Theme::secondaryColor());
    painter.drawText(QPoint(inner.right() + 1 - metaWidth, baseline), meta);
    y += nameHeight;
    if (const std::optional<QString> home = ingestHomeLine(row)) {
        y += kIngestLineGap;
        y += RowText::draw(painter, QRect(inner.left(), y, inner.width(), inner.bottom() - y), m_home,
                           Theme::isPro() ? Theme::systemBlue() : Color::phosphor(), *home);
    }
    if (!row.gist.isEmpty()) {
        y += kIngestLineGap;
        RowText::draw(painter, QRect(inner.left(), y, inner.width(), inner.bottom() - y), m_gist,
                      Theme::mutedColor(), row.gist, 3);
    }
}
