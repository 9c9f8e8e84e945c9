#pragma once

#include "widget/WidgetRegistry.h"

// The stack widget as the gallery offers it: kind "TarnvalesStack", configured with StackConfig.
struct StackWidget
{
    static WidgetDescriptor descriptor();
};
