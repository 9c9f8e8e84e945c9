#include "session/TranscriptScrollBar.h"

#include "platform/AnswerLater.h"

#include <QPainter>
#include <QStyleOptionSlider>

void TranscriptScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    if (!std::exchange(m_unweighed, change))
        answerLater(this, [this] { compare(); });
}

void TranscriptScrollBar::compare()
{
    const std::optional<SliderChange> change = std::exchange(m_unweighed, std::nullopt);
    if (change && !(m_drawn && *m_drawn == drawn()))
        QScrollBar::sliderChange(*change);
}

void TranscriptScrollBar::paintEvent(QPaintEvent* event)
{
    m_drawn = drawn();
    // A conversation shorter than the view has nothing to scroll: an empty groove with its
    // arrows beside its few bubbles would only look broken. The bar keeps its width, so the
    // bubbles do not move when the conversation grows past the view.
    if (minimum() == maximum()) {
        QPainter(this).fillRect(rect(), palette().color(QPalette::Base));
        return;
    }
    QScrollBar::paintEvent(event);
}

TranscriptScrollBar::Drawn TranscriptScrollBar::drawn() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Drawn d;
    for (const QStyle::SubControl part :
         {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddPage,
          QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast,
          QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarGroove})
        d.parts.append(style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this));
    d.state = option.state;
    d.atMinimum = option.sliderPosition == option.minimum;
    d.atMaximum = option.sliderPosition == option.maximum;
    d.empty = option.minimum == option.maximum;
    d.transient = style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this);
    return d;
}
