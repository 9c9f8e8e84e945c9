#pragma once

#include "core/StringEnum.h"

#include <QSizeF>

// The sizes a widget comes in. The raw value is the stored form of a placement.
enum class WidgetFamily
{
    small,
    medium,
    large,
    extraLarge,
};
template <> struct EnumNames<WidgetFamily>
{
    static constexpr std::array<const char*, 4> names{"systemSmall", "systemMedium", "systemLarge",
                                                      "systemExtraLarge"};
};

// The outer size of a widget of the family in design points (one point is one logical pixel).
QSizeF widgetSize(WidgetFamily family);
// The space between a widget's edge and its content on every side.
inline constexpr qreal kWidgetMargin = 16;
// The size left for the content inside the margins.
QSizeF contentSize(WidgetFamily family);
// The family's name in the gallery: "Small", "Medium", "Large", "Extra Large".
QString familyTitle(WidgetFamily family);
