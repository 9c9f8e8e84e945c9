#pragma once

#include "mission/mail/RowAction.h"

#include <QHash>
#include <QStringList>
#include <QStyledItemDelegate>

class ThumbnailCache;

// Draws one mail or message row of a list: the tick in selection mode, the title (bold, at most two
// lines), the time at the right, the excerpt (dim, at most two lines) and the photo strip (64-point
// tiles); while the pointer is over the row, its action buttons at the right (the row's fixed chip
// buttons and the agent). Texts from the feed are drawn as plain text. The wrapped lines of each
// row are kept for the width they were made for, so scrolling a long list lays nothing out again.
class MessageRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kTile = 64;
    static constexpr int kButton = 26;

    MessageRowDelegate(ThumbnailCache& thumbnails, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where things are in a row drawn in rect.
    QList<QRect> tileRects(const QRect& rect, const QModelIndex& index) const;
    // The hover buttons (leading ones first, then the trailing ones) and their places.
    static QList<RowAction> hoverActions(const QModelIndex& index);
    QList<QRect> buttonRects(const QRect& rect, const QModelIndex& index) const;

    // The row the pointer is over (its buttons show), or an invalid index.
    void setHovered(const QPersistentModelIndex& index) { m_hovered = index; }
    // Forgets every laid-out row (new theme, new rows).
    void forget() { m_lines.clear(); }

private:
    struct Lines
    {
        // What the lines were made from.
        int width = 0;
        bool picking = false;
        QString sourceTitle;
        QString sourceText;
        QString sourceWhen;
        QStringList title;
        QStringList text;
        int height = 0;
    };
    const Lines& linesFor(const QModelIndex& index, int width) const;

    ThumbnailCache& m_thumbnails;
    QPersistentModelIndex m_hovered;
    mutable QHash<QString, Lines> m_lines;
};
