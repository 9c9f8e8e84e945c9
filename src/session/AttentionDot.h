#pragma once

#include "core/Session.h"
#include "core/ThemeMode.h"

#include <QWidget>

class QPainter;

// What a chat needs from the user, in a 16 pt frame: an animated ellipsis while the agent works
// ("Working"), else a 10 pt dot: red when it waits for an answer, yellow when the chat is open,
// green otherwise, with a glow of its own colour in the dos look.
class AttentionDot : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kFrame = 16;
    static constexpr qreal kDot = 10;

    explicit AttentionDot(Attention attention = Attention::none, QWidget* parent = nullptr);

    Attention attention() const { return m_attention; }
    void setAttention(Attention attention);

    static QColor colour(Attention attention);
    // The lit part of the working ellipsis (0, 1 or 2), from the clock: it moves every 0.3 s.
    static int phase(qint64 nowMs);
    static void paint(QPainter& painter, const QPointF& topLeft, Attention attention, ThemeMode mode,
                      int phase);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTimer();

    Attention m_attention;
    quint64 m_timer = 0;
};
