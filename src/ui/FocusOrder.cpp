#include "ui/FocusOrder.h"

#include <QWidget>

namespace FocusOrder {

QList<QWidget*> tabStops(const QWidget* container)
{
    QList<QWidget*> out;
    if (!container)
        return out;
    const auto stops = [](const QWidget* w) {
        return bool(w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
    };
    // The window's chain is one ring: walk it once, keeping the container's descendants.
    QWidget* start = container->window();
    QWidget* w = start;
    do {
        if (container->isAncestorOf(w) && stops(w))
            out.append(w);
        w = w->nextInFocusChain();
    } while (w && w != start);
    return out;
}

void chain(const QList<QWidget*>& parts)
{
    QList<QWidget*> order;
    for (QWidget* part : parts) {
        if (!part)
            continue;
        if ((part->focusPolicy() & Qt::TabFocus) && !part->focusProxy())
            order.append(part);
        order += tabStops(part);
    }
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

} // namespace FocusOrder
