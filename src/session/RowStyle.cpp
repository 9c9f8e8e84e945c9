#include "session/RowStyle.h"

#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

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
    if (mode == ThemeMode::dos) {
        QColor c = Color::phosphor();
        c.setAlphaF(0.65);
        return c;
    }
    QColor c = Theme::foreground(mode);
    c.setAlphaF(0.55);
    return c;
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

void paintText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
               const QColor& colour, bool elideLeft)
{
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, elideLeft ? Qt::ElideLeft : Qt::ElideRight, box.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

} // namespace RowStyle
