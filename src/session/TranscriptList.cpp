#include "session/TranscriptList.h"

#include <algorithm>

void TranscriptList::scrollContentsBy(int dx, int dy)
{
    QWidget* port = viewport();
    if (!redrawnFrom || dx != 0 || dy >= 0 ||
        !port->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
        QListView::scrollContentsBy(dx, dy);
        return;
    }
    // The list's own bookkeeping of a scroll, with no pixels moved; then those that stay.
    QListView::scrollContentsBy(0, 0);
    const int kept = std::clamp(*redrawnFrom - dy, 0, port->height());
    if (kept > 0)
        port->scroll(0, dy, QRect(0, 0, port->width(), kept));
}

void TranscriptList::dataChanged(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles)
{
    if (state() != NoState || !drawChange || !drawChange(first, last))
        QListView::dataChanged(first, last, roles);
}
