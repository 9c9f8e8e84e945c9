#include "widget/WidgetFamily.h"

QSizeF widgetSize(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::small:
        return {170, 170};
    case WidgetFamily::medium:
        return {364, 170};
    case WidgetFamily::large:
        return {364, 382};
    case WidgetFamily::extraLarge:
        return {780, 382};
    }
    return {170, 170};
}

QSizeF contentSize(WidgetFamily family)
{
    const QSizeF outer = widgetSize(family);
    return {outer.width() - 2 * kWidgetMargin, outer.height() - 2 * kWidgetMargin};
}

QString familyTitle(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::small:
        return QStringLiteral("Small");
    case WidgetFamily::medium:
        return QStringLiteral("Medium");
    case WidgetFamily::large:
        return QStringLiteral("Large");
    case WidgetFamily::extraLarge:
        return QStringLiteral("Extra Large");
    }
    return {};
}
