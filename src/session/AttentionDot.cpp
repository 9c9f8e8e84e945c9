/*
 * Draws a chat's attention state as a coloured dot or, while working, as three dots lit in turn.
 * The animation keeps no step of its own: each paint derives the lit dot from the Scheduler's
 * clock, and the timer only asks for repaints. That timer runs just while the state is working.
 * The drawing itself is static and restores the painter, so it does not depend on a widget.
 */
#include "session/AttentionDot.h"

#include "platform/Scheduler.h"
#include "ui/Theme.h"

#include <QPainter>

using namespace std::chrono_literals;

AttentionDot::AttentionDot(Attention attention, QWidget* parent) : QWidget(parent), m_attention(attention)
{
    setFixedSize(sizeHint());
    updateTimer();
}

void AttentionDot::setAttention(Attention attention)
{
    if (attention == m_attention)
        return;
    m_attention = attention;
    updateTimer();
    update();
}

void AttentionDot::updateTimer()
{
    const bool working = m_attention == Attention::working;
    setAccessibleName(working ? QStringLiteral("Working") : QString());
    // A nonzero m_timer means a timer is running, so a repeated call neither starts a second one
    // nor cancels twice.
    if (working && !m_timer)
        m_timer = Scheduler::shared().every(300ms, this, [this] { update(); });
    else if (!working && m_timer) {
        Scheduler::shared().cancel(m_timer);
        m_timer = 0;
    }
}

QColor AttentionDot::colour(Attention attention)
{
    switch (attention) {
    case Attention::allow:
        return QColor(255, 59, 48);
    case Attention::open:
        return QColor(255, 204, 0);
    case Attention::none:
    case Attention::working:
        break;
    }
    // Working shares this green only nominally: paint draws the ellipsis and returns before asking
    // for a colour.
    return QColor(52, 199, 89);
}

int AttentionDot::phase(qint64 nowMs)
{
    // For example, 650 ms gives 650 / 300 = 2, and 900 ms wraps round to 0.
    return int((nowMs / 300) % 3);
}

void AttentionDot::paint(QPainter& painter, const QPointF& topLeft, Attention attention, ThemeMode mode,
                         int phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = topLeft + QPointF(kFrame / 2, kFrame / 2);
    if (attention == Attention::working) {
        // The three dots of an ellipsis, lit one after another.
        const QColor tint = Theme::tint(mode);
        for (int i = 0; i < 3; ++i) {
            QColor c = tint;
            c.setAlphaF(i == phase ? 1.0 : 0.35);
            painter.setBrush(c);
            // The offsets -5, 0 and 5 put the dots at x = 3, 8 and 13 of the 16-wide frame.
            painter.drawEllipse(centre + QPointF((i - 1) * 5.0, 0), 1.7, 1.7);
        }
        painter.restore();
        return;
    }
    const QColor c = colour(attention);
    if (mode == ThemeMode::dos) {
        // The glow: the dot's own colour at 0.7, fading over 3 pt.
        QRadialGradient glow(centre, kDot / 2 + 3);
        QColor inner = c;
        inner.setAlphaF(0.7);
        QColor outer = c;
        outer.setAlphaF(0);
        // 5 / 8 = 0.625 is the dot's rim, so the fade starts there and ends at radius 8, the
        // frame's edge.
        glow.setColorAt(kDot / 2 / (kDot / 2 + 3), inner);
        glow.setColorAt(1, outer);
        painter.setBrush(glow);
        painter.drawEllipse(centre, kDot / 2 + 3, kDot / 2 + 3);
    }
    painter.setBrush(c);
    painter.drawEllipse(centre, kDot / 2, kDot / 2);
    painter.restore();
}

QSize AttentionDot::sizeHint() const
{
    return QSize(int(kFrame), int(kFrame));
}

void AttentionDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QPointF(0, 0), m_attention, Theme::current(), phase(Scheduler::shared().nowMs()));
}
