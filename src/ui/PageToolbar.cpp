#include "ui/PageToolbar.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {
const char* const kProperty = "pageToolbar";
} // namespace

void PageToolbar::set(QWidget* screen, QWidget* toolbar)
{
    screen->setProperty(kProperty, QVariant::fromValue(QPointer<QWidget>(toolbar)));
}

QWidget* PageToolbar::of(const QWidget* screen)
{
    if (!screen)
        return nullptr;
    const QVariant value = screen->property(kProperty);
    return value.isValid() ? value.value<QPointer<QWidget>>().data() : nullptr;
}
