#include "session/TranscriptScrollBar.h"

#include "platform/AnswerLater.h"

#include <algorithm>

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>

namespace {

// The raster engine hands the lines of a fill taller than about a hundred pixels to its pool of
// threads and waits for them. A scroll bar a screen tall is such a fill several times over: it is
// drawn again on nearly every frame while a reply is still shorter than a few screens, and on two
// cores the hand-overs cost more than the drawing. Drawn in bands less tall, it stays on the
// window's thread.
constexpr int kBand = 64;

// The application's style, drawing scroll bars in bands. A style may set clips of its own, which
// would undo a band's: each band is drawn on an image of its own size, which nothing drawn on it can
// reach beyond, and then copied in. A bar whose groove is drawn covers its whole band, so the copy
// is exactly what drawing in place gives; one that fades in over what lies under it is drawn in place.
class BandedStyle : public QProxyStyle
{
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control != CC_ScrollBar || !painter || styleHint(SH_ScrollBar_Transient, option, widget) ||
            !(option->subControls & SC_ScrollBarGroove)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect area = option->rect;
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage band(QSize(area.width(), std::min(kBand, area.height())) * ratio, QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(ratio);
        for (int top = area.top(); top <= area.bottom(); top += kBand) {
            band.fill(Qt::transparent);
            QPainter on(&band);
            on.setPen(painter->pen());
            on.setBrush(painter->brush());
            on.setFont(painter->font());
            on.setRenderHints(painter->renderHints());
            on.translate(-area.left(), -top);
            QProxyStyle::drawComplexControl(control, option, &on, widget);
            on.end();
            painter->drawImage(QPoint(area.left(), top), band);
        }
    }
};

} // namespace

TranscriptScrollBar::TranscriptScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    auto* style = new BandedStyle;
    style->setParent(this);
    setStyle(style);
}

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
