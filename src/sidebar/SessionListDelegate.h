#pragma once

#include "core/ThemeMode.h"

#include <QStyledItemDelegate>

class SidebarRow;

// Paints every row of the sessions sidebar in one pass instead of a widget tree per row: section
// headings in block lettering, usage strips, chat rows with their attention dots, shell rows, the
// "All sessions" group and its folders with their counts, tree entries, and the sentences that
// stand in for rows. Rows sit on the look's panel colour with a tint under the pointer; headings
// stand on the window's background. Reads the look as it paints.
class SessionListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the keyboard brought the focus to the list (as the focus ring tells it: any way but a
    // click): the row the keys are on then wears the ring.
    bool keysOnList = false;

    // Space left and right of a row's panel, and of its content inside the panel.
    static constexpr int kInset = 10;
    static constexpr int kPadding = 12;
    // The search field's row; the field itself is a widget placed over it.
    static constexpr int kSearchHeight = 40;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A widget over a row (the search field) covers the whole row. The default measures the row's
    // text in the list's font to place an editor beside it, which this list never shows.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // How far a row's content is indented: folders under "All sessions", entries under folders.
    static int indent(const QModelIndex& index);
    // Whether a row lights up under the pointer (rows that act when clicked).
    static bool hovers(const SidebarRow& row);
    // Whether a row's height follows the list's width (its text wraps).
    static bool wraps(const SidebarRow& row);

    // Drops the remembered chat row heights; the look's fonts may have changed.
    void forgetHeights();

private:
    // A chat row's height depends only on the look and on whether it shows a follow-up line, so
    // the view measuring thousands of chats before its first frame costs two font measurements,
    // not one per chat. Keyed by look; -1 until measured.
    struct ChatHeights
    {
        ThemeMode mode{};
        int plain = -1;
        int followUp = -1;
    };
    int chatHeight(const SidebarRow& row, ThemeMode mode) const;
    mutable ChatHeights m_chatHeights;
};
