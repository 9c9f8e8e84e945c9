#pragma once

#include "core/ThemeMode.h"

#include <QObject>
#include <QRect>

class QPainter;
class QWidget;

// The background of a list row: the panel colour of the look and, while the pointer is over an
// enabled row, the accent at 0.16 over it. Rows painted by a delegate call paint() with their
// hover state; a row that is a widget of its own gets a watcher that tracks the pointer and
// repaints the row.
class HoverRowBackground : public QObject
{
    Q_OBJECT
public:
    // Watches row; enabled false never highlights it.
    HoverRowBackground(QWidget* row, bool enabled);

    void setEnabled(bool enabled);

    static void paint(QPainter& painter, const QRect& rect, ThemeMode mode, bool hovering);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovering(bool hovering);

    QWidget* m_row;
    bool m_enabled;
    bool m_hovering = false;
};
