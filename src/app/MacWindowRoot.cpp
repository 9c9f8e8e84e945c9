#include "app/MacWindowRoot.h"

#include <QChildEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

MacWindowRoot::MacWindowRoot(qreal minWidth, qreal minHeight, QWidget* parent)
    : QWidget(parent), m_minWidth(minWidth), m_minHeight(minHeight)
{
    setMinimumSize(minimumSizeHint());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MacWindowRoot::addChild(QWidget* child)
{
    child->setParent(this);
    child->setGeometry(rect());
}

QSizeF MacWindowRoot::sizeThatFits(std::optional<qreal> proposedWidth, std::optional<qreal> proposedHeight,
                                   qreal minWidth, qreal minHeight)
{
    return {std::max(proposedWidth.value_or(minWidth), minWidth),
            std::max(proposedHeight.value_or(minHeight), minHeight)};
}

QSize MacWindowRoot::sizeHint() const
{
    return minimumSizeHint();
}

QSize MacWindowRoot::minimumSizeHint() const
{
    return {int(std::ceil(m_minWidth)), int(std::ceil(m_minHeight))};
}

void MacWindowRoot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void MacWindowRoot::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // A child is laid over the whole root once it is fully built (polished), whoever parented it.
    if (event->polished() && event->child()->isWidgetType()) {
        auto* child = static_cast<QWidget*>(event->child());
        if (!child->isWindow())
            child->setGeometry(rect());
    }
}

void MacWindowRoot::placeChildren()
{
    for (QObject* object : children()) {
        if (!object->isWidgetType())
            continue;
        auto* child = static_cast<QWidget*>(object);
        if (!child->isWindow())
            child->setGeometry(rect());
    }
}
