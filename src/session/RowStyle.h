#pragma once

#include "core/ThemeMode.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Type and small shapes shared by the rows of the chat lists.
namespace RowStyle {

// The system type of a look (sans in pro, monospaced in dos) at a size, with 1 pt letter spacing
// when tracked.
QFont font(ThemeMode mode, qreal size, bool bold = false, bool tracked = false);
// The secondary text colour: the look's muted text (Theme::mutedColor), faded as far as it reads.
QColor dimmed(ThemeMode mode);
// A badge: the text padded by hPad and vPad over a rounded (pro, 12 pt, quaternary fill) or square
// outlined (dos) shape. Returns its width; draws it with its left edge at x, centred on centreY.
qreal badgeWidth(const QString& text, const QFont& font, qreal hPad);
void paintBadge(QPainter& painter, qreal x, qreal centreY, const QString& text, const QFont& font, qreal hPad,
                qreal vPad, ThemeMode mode, const QColor& textColour);
// Text drawn left-aligned in a box, elided at the right (or at the left when elideLeft).
void paintText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
               const QColor& colour, bool elideLeft = false);

} // namespace RowStyle
