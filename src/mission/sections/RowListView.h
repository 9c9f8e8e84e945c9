#pragma once

#include "mission/sections/RowActions.h"

#include <QHash>
#include <QList>
#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>

#include <memory>

class RowListModel;
class RowPainter;

// The list of one Mission Control section: its headers, items, empty texts and footers, drawn as
// grouped rows on the row background and as tall as its content, inside the screen's scrolling
// column. Only the rows in sight are drawn, so thousands of items cost little more than a plain
// list. An item's click runs its model's activation; while the pointer is over an item its edge
// buttons show (leading on the left, trailing on the right, each in its tint), and a horizontal
// swipe of the touchpad reveals an edge, running its first button when the edge allows a full
// swipe. The context menu (right click, or the menu key on the current row) lists the item's menu
// entries. A row that is not enabled takes none of these.
class RowListView : public QListView
{
    Q_OBJECT
public:
    // Takes the painter over; the model stays its owner's.
    RowListView(RowListModel* model, std::unique_ptr<RowPainter> painter, QWidget* parent = nullptr);
    ~RowListView() override;

    RowListModel& rows() const { return *m_rows; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where a model row stands in the view (tests click there).
    QRect entryRect(int row) const;
    // The edge buttons a row shows now, each with where it stands; none unless shown.
    struct EdgeButton
    {
        RowActions::Entry entry;
        QRect rect;
    };
    QList<EdgeButton> edgeButtons(int row) const;
    // The row whose edge buttons show (under the pointer, or revealed by a swipe); -1 for none.
    int shownEdgesRow() const { return rowOf(m_edges); }
    // Builds the context menu of a row as it would open (tests read it); nullptr for none.
    std::unique_ptr<class QMenu> menuFor(int row) const;

    // The height of a line at a width (cached per width).
    int entryHeight(int row, int width) const;
    void paintEntry(QPainter& painter, int row, const QRect& rect) const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isItem(int row) const;
    bool itemEnabled(int row) const;
    void setEdgesRow(int row);
    void openMenu(int row, const QPoint& globalPos);
    void linesReset();
    void linesMoved();
    static int rowOf(const QPersistentModelIndex& index) { return index.isValid() ? index.row() : -1; }
    const QList<int>& heightsFor(int width) const;
    int groupPosition(int row) const;

    RowListModel* m_rows;
    std::unique_ptr<RowPainter> m_painter;
    // The row menu that is open, if one is.
    QPointer<QMenu> m_menu;
    // Heights of every line, for the last widths asked.
    mutable QHash<int, QList<int>> m_heights;
    // The total of the last width asked; -1 before any.
    mutable int m_lastTotal = -1;
    // The rows that show the edge buttons, took the press and are being swiped: they follow their
    // lines while the list changes around them, and lose the state when their line goes.
    QPersistentModelIndex m_edges;
    QPersistentModelIndex m_press;
    qreal m_swipe = 0;
    QPersistentModelIndex m_swiped;
};
