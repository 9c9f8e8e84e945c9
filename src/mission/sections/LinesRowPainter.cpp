/*
 * Measures and draws rows made of text lines, with an optional glyph on the left and a symbol on
 * the right. Both height() and paint() ask m_rows for a fresh description and keep none, so they
 * follow the model's current data. The two repeat the same arithmetic for insets, side widths,
 * padding and spacing; a change to one needs the same change in the other, or text will not fit
 * its measured row.
 */
#include "mission/sections/LinesRowPainter.h"

#include "mission/sections/RowText.h"
#include "mission/sections/SectionKit.h"
#include "platform/Symbols.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

namespace {

constexpr int kGlyphWidth = 18;
constexpr int kGlyphGap = 8;
constexpr int kSymbolSize = 14;
constexpr int kTrailingGap = 6;

// The fonts of the rows, made once per look and size: a font made afresh must find its glyphs
// again, which would cost every line of a long list.
const QFont& fontOf(qreal size, bool bold, bool italic = false, bool struck = false)
{
    static QHash<quint64, QFont> cache;
    // The look sits from bit 40 up, the size in quarter units from bit 8, and the three style
    // flags in the lowest bits. Size 12 in bold adds 48 * 256 + 1 = 12289 to the look's part.
    // Sizes that round to the same quarter, such as 12 and 12.1, share one font.
    const quint64 key = (quint64(Theme::current()) << 40) | (quint64(qRound(size * 4)) << 8) |
                        (bold ? 1u : 0u) | (italic ? 2u : 0u) | (struck ? 4u : 0u);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFont font = Theme::font(size, bold);
        font.setItalic(italic);
        font.setStrikeOut(struck);
        it = cache.insert(key, font);
    }
    return *it;
}

const QFont& trailingFont(const RowLines::Line& line)
{
    return fontOf(line.trailingSize, false);
}

int leadingWidth(const RowLines& row)
{
    return row.glyph.isEmpty() ? 0 : kGlyphWidth + kGlyphGap;
}

int trailingSymbolWidth(const RowLines& row)
{
    return row.trailingSymbol.isEmpty() ? 0 : kSymbolSize + kTrailingGap;
}

// Width left for a line's own text once what stands beside it on its first line is set apart.
int textWidth(const RowLines::Line& line, int width)
{
    // The result narrows every wrapped row of the text, not just the first. From a width of 200, a
    // symbol takes 19 and a trailing text 40 wide takes 46, which leaves 135.
    int w = width;
    if (!line.symbol.isEmpty())
        w -= kSymbolSize + 5;
    if (!line.after.isEmpty())
        w -= RowText::width(LinesRowPainter::afterFont(line), line.after) + 6;
    if (!line.trailing.isEmpty())
        w -= RowText::width(trailingFont(line), line.trailing) + kTrailingGap;
    // Keeps the width positive when the side texts need more room than the row has.
    return std::max(1, w);
}

int lineHeight(const RowLines::Line& line, int width)
{
    const QFont& font = LinesRowPainter::lineFont(line);
    // paint() passes the same font, text, width and line limit to RowText::draw().
    return RowText::height(font, line.text, textWidth(line, width), line.maxLines);
}

} // namespace

LinesRowPainter::LinesRowPainter(Rows rows) : m_rows(std::move(rows)) {}

QColor LinesRowPainter::toneColor(RowLines::Tone tone)
{
    // Primary and accent differ only in the pro look; otherwise both are phosphor.
    switch (tone) {
    case RowLines::Tone::primary:
        return Theme::isPro() ? Theme::foreground() : Color::phosphor();
    case RowLines::Tone::muted:
        return Theme::mutedColor();
    case RowLines::Tone::secondary:
        return Theme::secondaryColor();
    case RowLines::Tone::warning:
        return Theme::warningText(Theme::current());
    case RowLines::Tone::accent:
        return Theme::isPro() ? Theme::systemBlue() : Color::phosphor();
    }
    return Theme::foreground();
}

const QFont& LinesRowPainter::lineFont(const RowLines::Line& line)
{
    return fontOf(line.size, line.bold, line.italic, line.struck);
}

const QFont& LinesRowPainter::afterFont(const RowLines::Line& line)
{
    return fontOf(line.afterSize, false);
}

int LinesRowPainter::height(int item, int width) const
{
    const RowLines row = m_rows(item);
    // Takes off the same side widths that paint() cuts from its inner rectangle, so the text wraps
    // at the same place in both.
    const int inner =
        std::max(1, width - 2 * SectionKit::rowInset() - leadingWidth(row) - trailingSymbolWidth(row));
    int h = 0;
    for (qsizetype i = 0; i < row.lines.size(); ++i) {
        if (i > 0)
            h += row.spacing;
        h += lineHeight(row.lines.at(i), inner);
    }
    // The spacing counts at the top and bottom edges as well as between lines. Lines of 15 and 12
    // with spacing 2 and padding 6 give 29 + 16 = 45.
    return h + 2 * (row.padding + row.spacing);
}

void LinesRowPainter::paint(QPainter& painter, int item, const QRect& rect, const State& state) const
{
    const RowLines row = m_rows(item);
    const int inset = SectionKit::rowInset();
    QRect inner = rect.adjusted(inset, row.padding + row.spacing, -inset, -(row.padding + row.spacing));
    if (!row.glyph.isEmpty() && !row.lines.isEmpty()) {
        const QFont& glyphFont = fontOf(12, false);
        const QFontMetrics first(lineFont(row.lines.first()));
        // Puts the glyph on the baseline of the first line: with ascents of 14 and 11 it starts 3
        // pixels lower than the text.
        const int top = inner.top() + first.ascent() - QFontMetrics(glyphFont).ascent();
        RowText::draw(painter, QRect(inner.left(), top, kGlyphWidth, inner.height()), glyphFont,
                      Theme::mutedColor(), row.glyph, 1);
        inner.setLeft(inner.left() + kGlyphWidth + kGlyphGap);
    }
    if (!row.trailingSymbol.isEmpty()) {
        const QIcon icon = Symbols::icon(row.trailingSymbol, Theme::secondaryColor());
        // Centred on the whole row, unlike the glyph. QRect::right() is the last pixel inside,
        // hence the + 1: with a right edge of 99 the symbol covers 86 to 99.
        icon.paint(&painter, QRect(inner.right() + 1 - kSymbolSize, rect.center().y() - kSymbolSize / 2,
                                   kSymbolSize, kSymbolSize));
        inner.setRight(inner.right() - kSymbolSize - kTrailingGap);
    }
    int y = inner.top();
    for (qsizetype i = 0; i < row.lines.size(); ++i) {
        const RowLines::Line& line = row.lines.at(i);
        if (i > 0)
            y += row.spacing;
        const QFont& font = lineFont(line);
        const QFontMetrics metrics(font);
        const QColor colour = state.enabled ? toneColor(line.tone) : Theme::secondaryColor();
        int x = inner.left();
        if (!line.symbol.isEmpty()) {
            const QIcon icon = Symbols::icon(line.symbol, colour);
            // Centred on the height of one text row, so it stays beside the first row when the
            // text wraps.
            icon.paint(&painter,
                       QRect(x, y + (metrics.height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize));
            x += kSymbolSize + 5;
        }
        const int width = textWidth(line, inner.width());
        const int used = RowText::draw(painter, QRect(x, y, width, inner.bottom() - y + 1), font, colour,
                                       line.text, line.maxLines);
        // The texts beside the line share this baseline, so different font sizes still line up on
        // the first row.
        const int baseline = y + metrics.ascent();
        if (!line.after.isEmpty()) {
            const QFont& after = afterFont(line);
            // Only the text before the first line break counts, and never more than the width it
            // was given. Text 180 wide in a width of 135 puts the text after it at x + 141, inside
            // the room textWidth() set apart.
            const int firstWidth =
                std::min(width, metrics.horizontalAdvance(line.text.section(QLatin1Char('\n'), 0, 0)));
            painter.setFont(after);
            painter.setPen(state.enabled ? toneColor(line.afterTone) : Theme::secondaryColor());
            painter.drawText(QPoint(x + firstWidth + 6, baseline), line.after);
        }
        if (!line.trailing.isEmpty()) {
            const QFont& trailing = trailingFont(line);
            const int w = RowText::width(trailing, line.trailing);
            painter.setFont(trailing);
            painter.setPen(state.enabled ? toneColor(line.trailingTone) : Theme::secondaryColor());
            painter.drawText(QPoint(inner.right() + 1 - w, baseline), line.trailing);
        }
        // Only the line's own text moves the next line down; the texts beside it add no height.
        y += used;
    }
}
