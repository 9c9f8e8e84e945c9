#include "session/TranscriptList.h"

#include <QScopeGuard>
#include <QScrollBar>

#include <algorithm>

TranscriptList::Change TranscriptList::drawFrame(const QModelIndex& row, int changedFrom, int reach)
{
    QWidget* port = viewport();
    QScrollBar* bar = verticalScrollBar();
    const QRect before = visualRect(row);
    const int scrolled = bar->value();
    // Only the row at the foot grew, so no row comes near the view that was not near it before.
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    doItemsLayout();
    port->setAttribute(Qt::WA_UpdatesDisabled, false);
    const QRect after = visualRect(row);
    if (after.top() != before.top() || after.height() < before.height() || bar->value() != scrolled) {
        port->update();
        return Change::laidOut;
    }
    const int from = std::max(0, after.top() + scrolled - bar->maximum() + changedFrom - reach);
    m_keptAbove = from;
    const auto done = qScopeGuard([this] { m_keptAbove.reset(); });
    bar->setValue(bar->maximum());
    port->update(QRect(0, from, port->width(), port->height() - from));
    return Change::framed;
}

void TranscriptList::scrollContentsBy(int dx, int dy)
{
    QWidget* port = viewport();
    if (!m_keptAbove || dx != 0 || dy >= 0 ||
        !port->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
        QListView::scrollContentsBy(dx, dy);
        return;
    }
    // The list's own bookkeeping of a scroll, with no pixels moved; then those that stay.
    QListView::scrollContentsBy(0, 0);
    const int kept = std::clamp(*m_keptAbove - dy, 0, port->height());
    if (kept > 0)
        port->scroll(0, dy, QRect(0, 0, port->width(), kept));
}

void TranscriptList::dataChanged(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles)
{
    if (!rowsChanged || rowsChanged(first, last) == Change::left)
        QListView::dataChanged(first, last, roles);
}
