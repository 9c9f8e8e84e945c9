#pragma once

#include <QListView>

#include <functional>
#include <optional>

// The list of rows, which lets the transcript draw a streamed frame of its newest reply itself.
class TranscriptList : public QListView
{
public:
    using QListView::QListView;

    // Takes a change of rows in while the user does nothing with the list; false leaves it to the
    // list.
    std::function<bool(const QModelIndex&, const QModelIndex&)> drawChange;
    // While set, the view is drawn again from this line (where it ends up) down after the next
    // scroll, which moves only the pixels that end up above it.
    std::optional<int> redrawnFrom;

protected:
    void scrollContentsBy(int dx, int dy) override;

    void dataChanged(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) override;
};
