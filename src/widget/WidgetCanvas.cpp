#include "widget/WidgetCanvas.h"

#include "platform/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

WidgetAction WidgetPaint::actionAt(const QPointF& point) const
{
    for (auto it = hits.crbegin(); it != hits.crend(); ++it) {
        if (it->rect.contains(point))
            return it->action;
    }
    return WidgetAction{WidgetAction::Kind::open, link};
}

qreal WidgetCanvas::lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

qreal WidgetCanvas::textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

QFont WidgetCanvas::fitted(const QFont& font, const QString& text, qreal width, qreal minScale)
{
    const int full = font.pixelSize();
    const int least = std::max(1, int(std::ceil(full * minScale)));
    QFont f = font;
    for (int size = full; size >= least; --size) {
        f.setPixelSize(size);
        if (textWidth(f, text) <= width)
            return f;
    }
    f.setPixelSize(least);
    return f;
}

namespace {

// The lines of text wrapped into width, at most maxLines, the last cut with "…" when text goes on.
QStringList wrapLines(const QFont& font, const QString& text, qreal width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line allowed takes the rest, cut to fit.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

qreal WidgetCanvas::wrappedHeight(const QFont& font, const QString& text, qreal width, int maxLines)
{
    const qsizetype count = std::max<qsizetype>(1, wrapLines(font, text, width, maxLines).size());
    return qreal(count) * lineHeight(font);
}

void WidgetCanvas::text(const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                        Qt::Alignment alignment)
{
    if (box.width() <= 0)
        return;
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width());
    m_painter.save();
    m_painter.setFont(font);
    m_painter.setPen(color);
    m_painter.drawText(box, int(alignment) | Qt::TextSingleLine, shown);
    m_painter.restore();
}

qreal WidgetCanvas::wrapped(const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                            int maxLines)
{
    const QStringList lines = wrapLines(font, text, box.width(), maxLines);
    const qreal step = lineHeight(font);
    qreal y = box.top();
    m_painter.save();
    m_painter.setFont(font);
    m_painter.setPen(color);
    for (const QString& line : lines) {
        m_painter.drawText(QRectF(box.left(), y, box.width(), step),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += step;
    }
    m_painter.restore();
    return y - box.top();
}

void WidgetCanvas::circle(const QPointF& center, qreal diameter, const QColor& color)
{
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(color);
    m_painter.drawEllipse(center, diameter / 2, diameter / 2);
    m_painter.restore();
}

void WidgetCanvas::symbol(const QRectF& box, const QString& name, const QColor& color)
{
    Symbols::icon(name, color).paint(&m_painter, box.toAlignedRect());
}

void WidgetCanvas::divider(qreal y, qreal x0, qreal x1, const QColor& color)
{
    m_painter.save();
    m_painter.setPen(QPen(color, 1));
    m_painter.drawLine(QPointF(x0, y + 0.5), QPointF(x1, y + 0.5));
    m_painter.restore();
}

void WidgetCanvas::roundedBar(const QRectF& rect, qreal radius, const QColor& color)
{
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(color);
    m_painter.drawRoundedRect(rect, radius, radius);
    m_painter.restore();
}
