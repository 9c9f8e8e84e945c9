#include "mission/mail/MessageRowDelegate.h"

#include "mission/ConnectorStyle.h"
#include "mission/mail/MailRowsModel.h"
#include "mission/mail/MailStyle.h"
#include "mission/mail/ThumbnailCache.h"
#include "platform/Symbols.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr int kPadX = 10;
constexpr int kPadY = 8;
constexpr int kGap = 5;
constexpr int kTick = 16;
constexpr int kTileGap = 6;

// Up to maxLines lines of text wrapped at width; the last one elided when more would follow.
QStringList wrappedRowLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics metrics(font);
    // Line breaks of the text end lines too; a second line of its own gets what is left.
    QString flat = text;
    flat.replace(u'\r', u' ');
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            QString rest = flat.mid(line.textStart());
            const bool more = line.textStart() + line.textLength() < flat.size() || rest.contains(u'\n');
            rest.replace(u'\n', u' ');
            lines.append(more ? metrics.elidedText(rest, Qt::ElideRight, width) : rest.trimmed());
            break;
        }
        lines.append(flat.mid(line.textStart(), line.textLength()).replace(u'\n', u' ').trimmed());
    }
    layout.endLayout();
    return lines;
}

QList<qint64> photosOf(const QModelIndex& index)
{
    return index.data(MailRowsModel::PhotosRole).value<QList<qint64>>();
}

} // namespace

MessageRowDelegate::MessageRowDelegate(ThumbnailCache& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), m_thumbnails(thumbnails)
{}

const MessageRowDelegate::Lines& MessageRowDelegate::linesFor(const QModelIndex& index, int width) const
{
    const QString id = index.data(MailRowsModel::IdRole).toString();
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString text = index.data(MailRowsModel::TextRole).toString();
    const QString when = index.data(MailRowsModel::WhenRole).toString();
    const bool picking = index.data(MailRowsModel::PickedRole).isValid();
    Lines& lines = m_lines[id];
    if (lines.width == width && lines.height > 0 && lines.picking == picking && lines.sourceTitle == title &&
        lines.sourceText == text && lines.sourceWhen == when)
        return lines;
    lines.width = width;
    lines.picking = picking;
    lines.sourceTitle = title;
    lines.sourceText = text;
    lines.sourceWhen = when;
    const QFont titleFont = Theme::font(14, true);
    const QFont whenFont = Theme::font(10);
    int titleWidth = width - 2 * kPadX - (picking ? kTick + 6 : 0);
    if (!when.isEmpty())
        titleWidth -= QFontMetrics(whenFont).horizontalAdvance(when) + 6;
    lines.title = wrappedRowLines(title, titleFont, titleWidth, 2);
    lines.text = wrappedRowLines(text, Theme::font(13), width - 2 * kPadX, 2);
    int height = kPadY * 2 + std::max<int>(1, lines.title.size()) * QFontMetrics(titleFont).lineSpacing();
    if (!lines.text.isEmpty())
        height += kGap + int(lines.text.size()) * QFontMetrics(Theme::font(13)).lineSpacing();
    if (!photosOf(index).isEmpty())
        height += kGap + kTile;
    lines.height = height;
    return lines;
}

QSize MessageRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = std::max(200, option.rect.width());
    return {width, linesFor(index, width).height};
}

QList<QRect> MessageRowDelegate::tileRects(const QRect& rect, const QModelIndex& index) const
{
    QList<QRect> rects;
    const QList<qint64> photos = photosOf(index);
    if (photos.isEmpty())
        return rects;
    int x = rect.left() + kPadX;
    const int y = rect.bottom() + 1 - kPadY - kTile;
    for (qsizetype i = 0; i < photos.size() && x < rect.right(); ++i) {
        rects.append(QRect(x, y, kTile, kTile));
        x += kTile + kTileGap;
    }
    return rects;
}

QList<RowAction> MessageRowDelegate::hoverActions(const QModelIndex& index)
{
    const Mission::Row row = index.data(MailRowsModel::RowRole).value<Mission::Row>();
    return RowAction::leading(row) + RowAction::trailing(row);
}

QList<QRect> MessageRowDelegate::buttonRects(const QRect& rect, const QModelIndex& index) const
{
    QList<QRect> rects;
    const qsizetype n = hoverActions(index).size();
    int x = rect.right() - kPadX - int(n) * (kButton + 4) + 4;
    const int y = rect.top() + (rect.height() - kButton) / 2;
    for (qsizetype i = 0; i < n; ++i) {
        rects.append(QRect(x, y, kButton, kButton));
        x += kButton + 4;
    }
    return rects;
}

void MessageRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const QRect rect = option.rect;
    const Lines& lines = linesFor(index, rect.width());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(rect, Theme::panelBackground());
    // A hairline between rows, in the window's own colour.
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), Theme::windowBackground());
    if (option.state & QStyle::State_HasFocus)
        painter->fillRect(rect.adjusted(0, 0, 0, -1), MailStyle::highlight());

    const QFont titleFont = Theme::font(14, true);
    const QFontMetrics titleMetrics(titleFont);
    int x = rect.left() + kPadX;
    int y = rect.top() + kPadY;
    const QVariant picked = index.data(MailRowsModel::PickedRole);
    if (picked.isValid()) {
        const bool on = picked.toBool();
        const QColor colour =
            on ? (Theme::isPro() ? Theme::systemBlue() : Color::phosphor()) : Theme::secondaryColor();
        const QIcon icon =
            Symbols::icon(on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), colour);
        icon.paint(painter, QRect(x, y + (titleMetrics.height() - kTick) / 2, kTick, kTick));
        x += kTick + 6;
    }
    const QString when = index.data(MailRowsModel::WhenRole).toString();
    if (!when.isEmpty()) {
        const QFont whenFont = Theme::font(10);
        const QFontMetrics whenMetrics(whenFont);
        painter->setFont(whenFont);
        painter->setPen(Theme::secondaryColor());
        const int w = whenMetrics.horizontalAdvance(when);
        // On the title's first baseline.
        painter->drawText(QPoint(rect.right() - kPadX - w + 1, y + titleMetrics.ascent()), when);
    }
    painter->setFont(titleFont);
    painter->setPen(Theme::foreground());
    for (const QString& line : lines.title) {
        painter->drawText(QPoint(x, y + titleMetrics.ascent()), line);
        y += titleMetrics.lineSpacing();
    }
    if (lines.title.isEmpty())
        y += titleMetrics.lineSpacing();
    if (!lines.text.isEmpty()) {
        const QFont textFont = Theme::font(13);
        const QFontMetrics textMetrics(textFont);
        y += kGap;
        painter->setFont(textFont);
        painter->setPen(ConnectorStyle::dim());
        for (const QString& line : lines.text) {
            painter->drawText(QPoint(rect.left() + kPadX, y + textMetrics.ascent()), line);
            y += textMetrics.lineSpacing();
        }
    }
    const QList<qint64> photos = photosOf(index);
    const QList<QRect> tiles = tileRects(rect, index);
    for (qsizetype i = 0; i < tiles.size(); ++i)
        MailStyle::paintTile(*painter, tiles.at(i), m_thumbnails, photos.at(i), Theme::isPro() ? 12 : 0);

    if (m_hovered.isValid() && m_hovered == index) {
        const QList<RowAction> actions = hoverActions(index);
        const QList<QRect> buttons = buttonRects(rect, index);
        if (!buttons.isEmpty()) {
            // The buttons sit on the row's own colour, over whatever text runs under them.
            const QRect back = QRect(buttons.first().left() - 8, rect.top(),
                                     rect.right() - buttons.first().left() + 9, rect.height() - 1);
            painter->fillRect(back, Theme::panelBackground());
            for (qsizetype i = 0; i < buttons.size(); ++i)
                MailStyle::paintActionButton(*painter, buttons.at(i), actions.at(i));
        }
    }
    painter->restore();
}
