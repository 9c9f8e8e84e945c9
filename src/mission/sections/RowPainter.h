#pragma once

#include <QRect>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

// How one section draws its items inside a RowListView: the height an item needs at a width and
// the item itself. The list draws the group's background under it (unless the item draws its own),
// its edge buttons over it, and every header, footer and empty line.
class RowPainter
{
public:
    struct State
    {
        // Takes input (a to-do whose change runs does not).
        bool enabled = true;
        bool hovered = false;
        bool focused = false;
    };

    virtual ~RowPainter();

    virtual int height(int item, int width) const = 0;
    virtual void paint(QPainter& painter, int item, const QRect& rect, const State& state) const = 0;
    // The item draws its own background and outline; the list draws none and leaves space around it.
    virtual bool ownsBackground(int item) const
    {
        Q_UNUSED(item);
        return false;
    }
};

// Rows of several kinds in one list: each item is drawn by the painter its kind names.
class MixedRowPainter final : public RowPainter
{
public:
    using Kind = std::function<int(int item)>;

    MixedRowPainter(Kind kind, std::vector<std::unique_ptr<RowPainter>> painters)
        : m_kind(std::move(kind)), m_painters(std::move(painters))
    {}

    int height(int item, int width) const override { return painter(item).height(item, width); }
    void paint(QPainter& p, int item, const QRect& rect, const State& state) const override
    {
        painter(item).paint(p, item, rect, state);
    }
    bool ownsBackground(int item) const override { return painter(item).ownsBackground(item); }

private:
    const RowPainter& painter(int item) const { return *m_painters.at(std::size_t(m_kind(item))); }

    Kind m_kind;
    std::vector<std::unique_ptr<RowPainter>> m_painters;
};
