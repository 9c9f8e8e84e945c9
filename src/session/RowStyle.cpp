#include "session/RowStyle.h"

#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace RowStyle {

QFont font(ThemeMode mode, qreal size, bool bold, bool tracked)
{
    QFont f = Theme::font(mode, size, bold);
    if (tracked)
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return f;
}

QColor dimmed(ThemeMode mode)
{
    // The look's muted text: faded, but never below what reads on the rows.
    return Theme::mutedColor(mode);
}

qreal badgeWidth(const QString& text, const QFont& font, qreal hPad)
{
    return QFontMetricsF(font).horizontalAdvance(text) + 2 * hPad;
}

void paintBadge(QPainter& painter, qreal x, qreal centreY, const QString& text, const QFont& font, qreal hPad,
                qreal vPad, ThemeMode mode, const QColor& textColour)
{
    const QFontMetricsF metrics(font);
    const QRectF box(x, centreY - metrics.height() / 2 - vPad, badgeWidth(text, font, hPad),
                     metrics.height() + 2 * vPad);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (mode == ThemeMode::pro) {
        QColor fill = Theme::foreground(mode);
        fill.setAlphaF(0.1);
        QPainterPath shape;
        shape.addRoundedRect(box, std::min<qreal>(12, box.height() / 2),
                             std::min<qreal>(12, box.height() / 2));
        painter.fillPath(shape, fill);
    } else {
        painter.setPen(QPen(Theme::secondaryColor(mode), 1));
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.setFont(font);
    painter.setPen(textColour);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

namespace {

// Characters that drawText reads as more than a glyph (line breaks, tabs, mnemonic marks, the
// separator of length variants), or that eliding handles apart (white space at the end).
bool drawnAsIs(const QString& text)
{
    if (text.isEmpty() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\t':
        case u'&':
        case 0x9c:
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Draws text left-aligned and centred in box, exactly as QPainter::drawText(box, AlignLeft |
// AlignVCenter | TextSingleLine, text) would, when it fits the box unelided. Eliding shapes the
// text to measure it and drawing shapes it again: laid out here once, it is measured and drawn
// from the same shaping. Returns false, having drawn nothing, when the text would be elided or
// when drawText would read some of its characters specially. The caller restores the painter's
// state: a clip set here stays until then.
bool paintUnelided(QPainter& painter, const QRectF& box, const QString& text)
{
    // A right-to-left painter sets text left-aligned by it at the box's right edge.
    if (!drawnAsIs(text) || painter.layoutDirection() == Qt::RightToLeft)
        return false;
    QTextLayout layout(text, painter.font());
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(painter.layoutDirection());
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    const qreal width = line.naturalTextWidth();
    // Eliding keeps the text when its advance is no wider than the box, both in the 64ths of a
    // pixel text is measured in (the box's width cut down to one).
    if (text.size() > 1 && qRound(width * 64) > int(box.width() * 64))
        return false;

    const qreal height = line.ascent() + line.descent();
    const qreal top = (box.height() - height) / 2;
    const QRectF bounds(box.x(), box.y() + top, width, height);
    if (!box.contains(bounds))
        painter.setClipRect(box, Qt::IntersectClip);
    line.draw(&painter, QPointF(box.x(), box.y() + top));
    return true;
}

} // namespace

void paintText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
               const QColor& colour, bool elideLeft)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    if (!paintUnelided(painter, box, text)) {
        const QString shown =
            QFontMetricsF(font).elidedText(text, elideLeft ? Qt::ElideLeft : Qt::ElideRight, box.width());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    painter.restore();
}

} // namespace RowStyle
