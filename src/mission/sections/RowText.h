#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

// Text inside painted rows: wrapped at word boundaries to a width, at most a number of lines (0:
// no limit), the last line elided when more would follow. A text that fits one line is measured
// without laying it out, which keeps long lists cheap. Shown exactly as written: never markup.
namespace RowText {

// The text's width on one line, measured once per font and text.
int width(const QFont& font, const QString& text);
// Forgets the widths measured (a benchmark measures a cold start).
void forgetWidths();

int height(const QFont& font, const QString& text, int width, int maxLines = 0);
// Draws from the top of rect; returns the height used.
int draw(QPainter& painter, const QRect& rect, const QFont& font, const QColor& colour, const QString& text,
         int maxLines = 0, Qt::Alignment alignment = Qt::AlignLeft);

} // namespace RowText
