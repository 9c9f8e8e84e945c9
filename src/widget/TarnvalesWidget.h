#pragma once

#include "widget/WidgetRegistry.h"

// The agents widget as the gallery offers it: kind "TarnvalesWidget", no configuration, the agents
// provider, every family.
struct TarnvalesWidget
{
    static WidgetDescriptor descriptor();
};
