#include "session/HoverRowBackground.h"

#include "ui/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

HoverRowBackground::HoverRowBackground(QWidget* row, bool enabled)
    : QObject(row), m_row(row), m_enabled(enabled)
{
    row->setAttribute(Qt::WA_Hover);
    row->installEventFilter(this);
}

void HoverRowBackground::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        setHovering(false);
}

void HoverRowBackground::paint(QPainter& painter, const QRect& rect, ThemeMode mode, bool hovering)
{
    painter.fillRect(rect, Theme::panelBackground(mode));
    if (hovering) {
        QColor tint = Theme::tint(mode);
        tint.setAlphaF(0.16);
        painter.fillRect(rect, tint);
    }
}

bool HoverRowBackground::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_row) {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter)
            setHovering(m_enabled);
        else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave)
            setHovering(false);
    }
    return QObject::eventFilter(watched, event);
}

void HoverRowBackground::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_row->update();
}
