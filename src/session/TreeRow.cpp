#include "session/TreeRow.h"

#include "platform/Scheduler.h"
#include "platform/Symbols.h"
#include "session/RowStyle.h"
#include "session/SessionRowView.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr qreal kTreePadding = 2;
constexpr qreal kTreeLineSpacing = 3;
constexpr qreal kPin = 10;

QFont treeTitleFont(ThemeMode mode)
{
    return Theme::font(mode, 13, false);
}

QFont kindFont(ThemeMode mode)
{
    return RowStyle::font(mode, 10, false, true);
}

qreal titleLeft(const TreeRow::Entry& entry)
{
    return entry.pinned ? kPin + 6 : 0;
}

// The title broken into at most two lines of width; the second is elided when more would follow.
QStringList titleLines(const QString& title, const QFont& font, qreal width)
{
    QStringList lines;
    QTextLayout layout(title, font);
    layout.beginLayout();
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, width));
        if (lines.size() == 1) {
            lines.append(QFontMetricsF(font).elidedText(title.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(title.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

} // namespace

TreeRow::TreeRow(const Entry& entry, QWidget* parent) : QWidget(parent), m_entry(entry)
{
    setAccessibleName(entry.title);
}

void TreeRow::setEntry(const Entry& entry)
{
    if (entry == m_entry)
        return;
    m_entry = entry;
    setAccessibleName(entry.title);
    updateGeometry();
    update();
}

int TreeRow::rowHeight(const Entry& entry, int width, ThemeMode mode)
{
    const QFont font = treeTitleFont(mode);
    const qsizetype lines = titleLines(entry.title, font, width - titleLeft(entry)).size();
    const qreal height = kTreePadding * 2 + lines * QFontMetricsF(font).lineSpacing() + kTreeLineSpacing +
                         QFontMetricsF(kindFont(mode)).height() + 2;
    return int(std::ceil(height));
}

void TreeRow::paint(QPainter& painter, const QRect& rect, const Entry& entry, ThemeMode mode,
                    const QDateTime& now)
{
    painter.save();
    painter.setOpacity(entry.inUse ? 0.5 : 1.0);
    const QColor primary = mode == ThemeMode::dos ? Color::phosphor() : Theme::foreground(mode);
    const QFont font = treeTitleFont(mode);
    const QFontMetricsF metrics(font);
    qreal y = rect.top() + kTreePadding;
    const qreal left = rect.left() + titleLeft(entry);
    if (entry.pinned) {
        const QIcon pin = Symbols::icon(QStringLiteral("pin.fill"), Theme::tint(mode));
        pin.paint(&painter, QRect(rect.left(), int(y + (metrics.height() - kPin) / 2), int(kPin), int(kPin)));
    }
    for (const QString& line : titleLines(entry.title, font, rect.right() + 1 - left)) {
        RowStyle::paintText(painter, QRectF(left, y, rect.right() + 1 - left, metrics.height()), line, font,
                            primary);
        y += metrics.lineSpacing();
    }
    y += kTreeLineSpacing;

    const QFont small = kindFont(mode);
    const qreal smallH = QFontMetricsF(small).height() + 2;
    const qreal mid = y + smallH / 2;
    qreal x = rect.left();
    const qreal kindW = QFontMetricsF(small).horizontalAdvance(entry.kind) + 1;
    RowStyle::paintText(painter, QRectF(x, y, kindW, smallH), entry.kind, small, RowStyle::dimmed(mode));
    x += kindW + 8;
    if (entry.inUse)
        RowStyle::paintBadge(painter, x, mid, QStringLiteral("IN USE"), small, 4, 0, mode, primary);
    const QFont timeFont = RowStyle::font(mode, 10);
    const QString since = SessionRowView::relativeText(entry.date, now);
    const qreal timeW = QFontMetricsF(timeFont).horizontalAdvance(since) + 1;
    RowStyle::paintText(painter, QRectF(rect.right() + 1 - timeW, y, timeW, smallH), since, timeFont,
                        Theme::secondaryColor(mode));
    painter.restore();
}

QSize TreeRow::sizeHint() const
{
    return QSize(240, heightForWidth(240));
}

int TreeRow::heightForWidth(int width) const
{
    return rowHeight(m_entry, width, Theme::current());
}

void TreeRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), m_entry, Theme::current(), Scheduler::shared().now());
}
