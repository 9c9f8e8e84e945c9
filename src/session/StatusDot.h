#pragma once

#include "core/ChatEnums.h"

#include <QWidget>

class QPainter;

// The state of a chat's live stream as a dot: gray while disconnected, yellow while connecting or
// reconnecting (with a ring around it), green when connected, red on error. 10 pt in a 16 pt
// frame. Drawn by rows that paint themselves through paint().
class StatusDot : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kFrame = 16;
    static constexpr qreal kDot = 10;

    explicit StatusDot(ConnectionState state = ConnectionState::disconnected, QWidget* parent = nullptr);

    ConnectionState state() const { return m_state; }
    void setState(ConnectionState state);

    static QColor colour(ConnectionState state);
    static bool hasRing(ConnectionState state);
    // Paints the dot centred in a 16 pt square at topLeft.
    static void paint(QPainter& painter, const QPointF& topLeft, ConnectionState state);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ConnectionState m_state;
};
