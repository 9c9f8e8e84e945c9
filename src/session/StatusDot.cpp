#include "session/StatusDot.h"

#include "session/ChatControlsModel.h"

#include <QPainter>

StatusDot::StatusDot(ConnectionState state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setFixedSize(sizeHint());
    setAccessibleName(ChatControlsModel::stateText(state));
}

void StatusDot::setState(ConnectionState state)
{
    if (state == m_state)
        return;
    m_state = state;
    setAccessibleName(ChatControlsModel::stateText(state));
    update();
}

QColor StatusDot::colour(ConnectionState state)
{
    switch (state) {
    case ConnectionState::disconnected:
        return QColor(142, 142, 147);
    case ConnectionState::connecting:
    case ConnectionState::reconnecting:
        return QColor(255, 204, 0);
    case ConnectionState::connected:
        return QColor(52, 199, 89);
    case ConnectionState::error:
        break;
    }
    return QColor(255, 59, 48);
}

bool StatusDot::hasRing(ConnectionState state)
{
    return state == ConnectionState::connecting || state == ConnectionState::reconnecting;
}

void StatusDot::paint(QPainter& painter, const QPointF& topLeft, ConnectionState state)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = topLeft + QPointF(kFrame / 2, kFrame / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(state));
    painter.drawEllipse(centre, kDot / 2, kDot / 2);
    if (hasRing(state)) {
        QColor ring = colour(ConnectionState::connecting);
        ring.setAlphaF(0.4);
        // The 2 pt stroke lies on the 16 pt circle, half of it inside the frame.
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, kFrame / 2 - 1, kFrame / 2 - 1);
    }
    painter.restore();
}

QSize StatusDot::sizeHint() const
{
    return QSize(int(kFrame), int(kFrame));
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QPointF(0, 0), m_state);
}
