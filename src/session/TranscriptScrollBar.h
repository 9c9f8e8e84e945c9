#pragma once

#include <QList>
#include <QRect>
#include <QScrollBar>
#include <QStyle>

#include <optional>

// The transcript's scroll bar. A reply streaming in moves its range on every frame, while the
// handle, at the foot of a groove many screens long, stays on the same pixels: it is drawn again
// only when something it draws moved or changed, not on every change of its numbers. The changes
// one turn of the event loop makes are weighed together once it is over: a frame that grows the
// range and then follows it to the end moves the handle away and back, and draws no bar.
class TranscriptScrollBar : public QScrollBar
{
public:
    TranscriptScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;

    void paintEvent(QPaintEvent* event) override;

private:
    // What the style draws the bar from, its numbers turned into the places of its parts. A style
    // that fades its bars in and out draws from the numbers themselves: it is always drawn again.
    struct Drawn
    {
        QList<QRect> parts;
        QStyle::State state;
        bool atMinimum = false;
        bool atMaximum = false;
        bool empty = false;
        bool transient = false;

        bool operator==(const Drawn& other) const
        {
            return !transient && !other.transient && parts == other.parts && state == other.state &&
                   atMinimum == other.atMinimum && atMaximum == other.atMaximum && empty == other.empty;
        }
    };

    Drawn drawn() const;
    void compare();

    // The last change of the numbers not weighed yet, if any.
    std::optional<SliderChange> m_unweighed;
    std::optional<Drawn> m_drawn;
};
