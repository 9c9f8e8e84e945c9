#pragma once

#include <QtGlobal>

#include <deque>
#include <initializer_list>
#include <utility>

// A list that grows a piece at a time and never moves what it holds. A long reply keeps lists of
// tens of thousands of entries, one for each of its blocks; a QList of them moves every entry into
// a larger block of memory each time it outgrows its own, and at a few megabytes of reply that move
// alone, onto pages touched for the first time, freezes a frame. This one only adds a piece. Reading
// an entry by its index costs a step more.
template <typename T> class PiecedList
{
    using Items = std::deque<T>;

public:
    using value_type = T;
    using iterator = typename Items::iterator;
    using const_iterator = typename Items::const_iterator;

    PiecedList() = default;
    PiecedList(std::initializer_list<T> items) : m_items(items) {}

    qsizetype size() const { return qsizetype(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    const T& operator[](qsizetype i) const { return m_items[size_t(i)]; }
    T& operator[](qsizetype i) { return m_items[size_t(i)]; }
    const T& last() const { return m_items.back(); }
    T& last() { return m_items.back(); }
    const T& constLast() const { return m_items.back(); }

    void append(const T& item) { m_items.push_back(item); }
    void append(T&& item) { m_items.push_back(std::move(item)); }
    // The entries of other from `from` on, copied after this list's own.
    void appendFrom(const PiecedList& other, qsizetype from)
    {
        m_items.insert(m_items.end(), other.m_items.begin() + from, other.m_items.end());
    }
    void removeLast() { m_items.pop_back(); }
    void resize(qsizetype size) { m_items.resize(size_t(size)); }
    void clear() { m_items.clear(); }
    // A copy of the first `count` entries.
    PiecedList first(qsizetype count) const
    {
        PiecedList out;
        out.m_items.assign(m_items.begin(), m_items.begin() + count);
        return out;
    }

    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    const_iterator cbegin() const { return m_items.cbegin(); }
    const_iterator cend() const { return m_items.cend(); }

    bool operator==(const PiecedList&) const = default;

private:
    Items m_items;
};
