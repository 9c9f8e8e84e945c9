#pragma once

#include "widget/WidgetRegistry.h"

class HttpClient;

// The widget host's start: seals relay requests for the whole process, once, and declares the
// widgets the gallery offers, in their order.
class TarnvalesWidgetBundle
{
public:
    // Installs relay sealing in client (the shared one by default), so every request the widgets
    // make to a relay with a stored key is sealed from the first timeline on.
    explicit TarnvalesWidgetBundle(HttpClient* client = nullptr);

    // The widgets, in gallery order.
    static WidgetRegistry body();
};
