#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QList>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// How many items two lists share at their start (first) and, in what is left, at their end (second).
template <typename T> std::pair<qsizetype, qsizetype> commonEnds(const QList<T>& a, const QList<T>& b)
{
    const qsizetype aSize = a.size();
    const qsizetype bSize = b.size();
    qsizetype head = 0;
    while (head < aSize && head < bSize && a[head] == b[head])
        ++head;
    qsizetype tail = 0;
    while (tail < aSize - head && tail < bSize - head && a[aSize - 1 - tail] == b[bSize - 1 - tail])
        ++tail;
    return {head, tail};
}

// An item model base that brings the rows under one parent in line with a new list by key: rows
// whose key went are removed, rows that stayed move to their new places, new rows are inserted,
// and rows that stayed but show something else announce dataChanged. A row keeps its identity
// across the change, so a view keeps its current row, scroll position, persistent indexes and any
// state it holds on a row that stayed. A key repeated in a list stands for its first, second…
// occurrence, in order.
//
// The model keeps its rows in any random-access container (a QList of values, a vector of owned
// items) and says how a new row is made and how a kept one takes its new content. Only the rows
// that must move are moved (those outside the longest run already in order), and only the part of
// the lists between their common ends is compared by key, so a change at one end costs little more
// than the scan.
template <typename Base> class KeyedRows : public Base
{
public:
    using Base::Base;

protected:
    template <typename Row> struct RowsUpdate
    {
        // The row to show for the new list's row i.
        std::function<Row(int)> make;
        // Gives a kept row the new list's row i; true when what it shows changed.
        std::function<bool(Row&, int)> take;
        // The rows from this index on have new places: called before the change is announced as
        // done, for models that store a row's place in it.
        std::function<void(int)> placed;
    };

    // rows, whose keys are shownKeys, become the rows of nextKeys under parent.
    template <typename Key, typename Rows>
    void updateRows(const QModelIndex& parent, Rows& rows, const QList<Key>& shownKeys,
                    const QList<Key>& nextKeys, const RowsUpdate<typename Rows::value_type>& update)
    {
        Q_ASSERT(qsizetype(rows.size()) == shownKeys.size());
        using Id = std::pair<Key, int>;
        const auto numbered = [](const QList<Key>& keys) {
            QList<Id> out;
            out.reserve(keys.size());
            QHash<Key, int> seen;
            for (const Key& key : keys)
                out.append({key, seen[key]++});
            return out;
        };
        const auto placed = [&update](int from) {
            if (update.placed)
                update.placed(from);
        };

        const int oldCount = int(shownKeys.size());
        const int newCount = int(nextKeys.size());
        if (shownKeys != nextKeys) {
            const QList<Id> shown = numbered(shownKeys);
            const QList<Id> next = numbered(nextKeys);
            // The rows both ends share stay where they are; only the middle is keyed.
            const auto [shared, sharedTail] = commonEnds(shown, next);
            const int head = int(shared);
            const int tail = int(sharedTail);
            const QList<Id> from = shown.mid(head, oldCount - head - tail);
            const QList<Id> to = next.mid(head, newCount - head - tail);
            QHash<Id, int> target;
            target.reserve(to.size());
            for (int j = 0; j < int(to.size()); ++j)
                target.insert(to[j], head + j);

            // 1. Rows whose key is gone, in runs from the end.
            QList<Id> current = from;
            for (int last = int(current.size()) - 1; last >= 0;) {
                if (target.contains(current[last])) {
                    --last;
                    continue;
                }
                int first = last;
                while (first > 0 && !target.contains(current[first - 1]))
                    --first;
                this->beginRemoveRows(parent, head + first, head + last);
                rows.erase(rows.begin() + head + first, rows.begin() + head + last + 1);
                current.remove(first, last - first + 1);
                placed(head + first);
                this->endRemoveRows();
                last = first - 1;
            }

            // 2. Rows that stayed, into their new order: those outside the longest run already in
            // order move, each to just after the row before it in the new order.
            std::vector<int> places;
            places.reserve(size_t(current.size()));
            for (const Id& id : std::as_const(current))
                places.push_back(target.value(id));
            const std::vector<bool> stays = inOrder(places);
            std::vector<int> byPlace(places.begin(), places.end());
            std::sort(byPlace.begin(), byPlace.end());
            std::vector<int> moving;
            for (size_t i = 0; i < places.size(); ++i) {
                if (!stays[i])
                    moving.push_back(places[i]);
            }
            std::sort(moving.begin(), moving.end());
            for (const int place : moving) {
                const Id& id = to[place - head];
                const int at = int(current.indexOf(id));
                const auto rank = std::lower_bound(byPlace.begin(), byPlace.end(), place) - byPlace.begin();
                int dest = 0;
                if (rank > 0) {
                    const int before = int(current.indexOf(to[byPlace[size_t(rank - 1)] - head]));
                    dest = before < at ? before + 1 : before;
                }
                if (dest == at)
                    continue;
                const bool ok = this->beginMoveRows(parent, head + at, head + at, parent,
                                                    head + (dest > at ? dest + 1 : dest));
                Q_ASSERT(ok);
                Q_UNUSED(ok);
                auto row = std::move(rows[size_t(head + at)]);
                rows.erase(rows.begin() + head + at);
                rows.insert(rows.begin() + head + dest, std::move(row));
                current.move(at, dest);
                placed(head + std::min(at, dest));
                this->endMoveRows();
            }

            // 3. New rows, in runs at their places.
            for (int j = 0; j < int(to.size());) {
                if (j < current.size() && current[j] == to[j]) {
                    ++j;
                    continue;
                }
                int end = j + 1;
                // The run ends at the next row that stayed, which is current[j] by now.
                while (end < int(to.size()) && !(j < current.size() && current[j] == to[end]))
                    ++end;
                this->beginInsertRows(parent, head + j, head + end - 1);
                for (int k = j; k < end; ++k) {
                    rows.insert(rows.begin() + head + k, update.make(head + k));
                    current.insert(k, to[k]);
                }
                placed(head + j);
                this->endInsertRows();
                j = end;
            }
        }
        Q_ASSERT(qsizetype(rows.size()) == nextKeys.size());

        // 4. What kept rows show, in runs.
        int run = -1;
        // Through the base: a list model hides its column count.
        const int columns = static_cast<const QAbstractItemModel*>(this)->columnCount(parent);
        const auto flush = [&](int end) {
            if (run >= 0)
                Q_EMIT this->dataChanged(this->index(run, 0, parent),
                                         this->index(end - 1, columns - 1, parent));
            run = -1;
        };
        for (int i = 0; i < newCount; ++i) {
            if (update.take(rows[size_t(i)], i)) {
                if (run < 0)
                    run = i;
            } else {
                flush(i);
            }
        }
        flush(newCount);
    }

private:
    // Which of places lie on one longest increasing run (the rows that need not move).
    static std::vector<bool> inOrder(const std::vector<int>& places)
    {
        std::vector<int> tails;
        std::vector<int> previous(places.size(), -1);
        for (int i = 0; i < int(places.size()); ++i) {
            const auto it =
                std::lower_bound(tails.begin(), tails.end(), places[size_t(i)],
                                 [&places](int at, int place) { return places[size_t(at)] < place; });
            if (it != tails.begin())
                previous[size_t(i)] = *(it - 1);
            if (it == tails.end())
                tails.push_back(i);
            else
                *it = i;
        }
        std::vector<bool> stays(places.size(), false);
        for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
            stays[size_t(i)] = true;
        return stays;
    }
};
