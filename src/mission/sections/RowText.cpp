#include "mission/sections/RowText.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <array>

namespace {

// The natural widths of the texts measured so far, per font. The layouts ask a list's height at a
// few widths; each text is shaped once however many they are. Main thread only, like painting.
struct Widths
{
    QFont font;
    QHash<QString, int> byText;
};

constexpr qsizetype kFonts = 8;
constexpr qsizetype kTextsPerFont = 40000;

std::array<Widths, kFonts>& widthCache()
{
    static std::array<Widths, kFonts> cache;
    return cache;
}

int naturalWidth(const QFont& font, const QFontMetrics& metrics, const QString& text)
{
    static qsizetype next = 0;
    std::array<Widths, kFonts>& cache = widthCache();
    Widths* widths = nullptr;
    for (Widths& w : cache) {
        if (w.font == font && w.font.resolveMask() == font.resolveMask()) {
            widths = &w;
            break;
        }
    }
    if (!widths) {
        widths = &cache[std::size_t(next)];
        next = (next + 1) % kFonts;
        widths->font = font;
        widths->byText.clear();
    }
    const auto found = widths->byText.constFind(text);
    if (found != widths->byText.constEnd())
        return *found;
    if (widths->byText.size() >= kTextsPerFont)
        widths->byText.clear();
    const int width = metrics.horizontalAdvance(text);
    widths->byText.insert(text, width);
    return width;
}

bool fitsOneLine(const QFont& font, const QFontMetrics& metrics, const QString& text, int width)
{
    return !text.contains(QLatin1Char('\n')) && naturalWidth(font, metrics, text) <= width;
}

// Lays the text out in lines of the width; stops after maxLines (0: all). elided tells whether
// text was left over.
struct Lines
{
    QList<QTextLine> lines;
    bool elided = false;
};

void layOut(QTextLayout& layout, int width, int maxLines, Lines& out)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        out.lines.append(line);
        if (maxLines > 0 && out.lines.size() == maxLines) {
            out.elided = line.textStart() + line.textLength() < layout.text().size();
            break;
        }
    }
    layout.endLayout();
}

} // namespace

namespace RowText {

int width(const QFont& font, const QString& text)
{
    return naturalWidth(font, QFontMetrics(font), text);
}

void forgetWidths()
{
    for (Widths& w : widthCache()) {
        w.font = QFont();
        w.byText.clear();
    }
}

int height(const QFont& font, const QString& text, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    if (text.isEmpty() || fitsOneLine(font, metrics, text, width))
        return metrics.height();
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    Lines lines;
    layOut(layout, std::max(1, width), maxLines, lines);
    qreal h = 0;
    for (const QTextLine& line : lines.lines)
        h += line.height();
    return std::max(metrics.height(), int(std::ceil(h)));
}

int draw(QPainter& painter, const QRect& rect, const QFont& font, const QColor& colour, const QString& text,
         int maxLines, Qt::Alignment alignment)
{
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(colour);
    if (text.isEmpty())
        return metrics.height();
    if (fitsOneLine(font, metrics, text, rect.width())) {
        const QRect line(rect.left(), rect.top(), rect.width(), metrics.height());
        painter.drawText(line, int(alignment | Qt::AlignTop) | Qt::TextSingleLine, text);
        return metrics.height();
    }
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    Lines lines;
    layOut(layout, std::max(1, rect.width()), maxLines, lines);
    qreal y = rect.top();
    for (qsizetype i = 0; i < lines.lines.size(); ++i) {
        const QTextLine& line = lines.lines.at(i);
        const bool last = i == lines.lines.size() - 1;
        if (last && lines.elided) {
            // The last line shown ends in an ellipsis when the text goes on.
            const QString rest = shown.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, rect.width());
            painter.drawText(QRectF(rect.left(), y, rect.width(), line.height()),
                             int(alignment | Qt::AlignTop) | Qt::TextSingleLine, elided);
        } else {
            qreal x = rect.left();
            if (alignment & Qt::AlignHCenter)
                x += (rect.width() - line.naturalTextWidth()) / 2;
            line.draw(&painter, QPointF(x, y - line.y()));
        }
        y += line.height();
    }
    return int(std::ceil(y - rect.top()));
}

} // namespace RowText
