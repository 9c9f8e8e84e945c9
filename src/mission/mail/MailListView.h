#pragma once

#include "mission/Mission.h"
#include "mission/mail/RowAction.h"

#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>

class MailRowsModel;
class MessageRowDelegate;
class MissionMail;
class ThumbnailCache;

// The rows of a mail or message list, drawn by MessageRowDelegate. The list is as tall as its rows
// and leaves scrolling to the screen it sits in, so the section's header, rows and footer scroll
// as one. A click on a row, a photo tile or a hover button, a context-menu entry and Enter on the
// current row are handed on as signals; the section decides what they do.
class MailListView : public QListView
{
    Q_OBJECT
public:
    MailListView(MailRowsModel* rows, MissionMail& mail, QWidget* parent = nullptr);
    ~MailListView() override;

    MailRowsModel* rows() const { return m_rows; }
    ThumbnailCache& thumbnails() const { return *m_thumbnails; }

    // Where a row is drawn, and where its hover buttons and photo tiles are (view coordinates).
    QRect rowRect(int row) const;
    QList<QRect> buttonRects(int row) const;
    QList<QRect> tileRects(int row) const;
    // The context menu's entries for a row.
    static QList<RowAction> menuActions(const Mission::Row& row) { return RowAction::menu(row); }

Q_SIGNALS:
    void rowClicked(const Mission::Row& row);
    void actionTriggered(const Mission::Row& row, const RowAction& action);
    void photoClicked(qint64 id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void updateGeometries() override;

private:
    void setHovered(const QModelIndex& index);
    // What a click at pos lands on.
    void clickAt(const QPoint& pos);
    // The context menu of the row at index, at globalPos (beside the row when null).
    void openMenu(const QModelIndex& index, QPoint globalPos);

    MailRowsModel* m_rows;
    ThumbnailCache* m_thumbnails;
    MessageRowDelegate* m_delegate;
    QPersistentModelIndex m_hovered;
    QPointer<QMenu> m_menu;
    QPersistentModelIndex m_pressed;
};
