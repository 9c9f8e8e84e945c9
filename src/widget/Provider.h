#pragma once

#include "widget/WidgetProvider.h"

// The timeline provider of the agents widget. Holds no state: every snapshot outside the gallery
// and every timeline loads everything again.
class Provider final : public WidgetProvider
{
public:
    // The sample entry.
    WidgetEntry placeholder(const WidgetContext& context) const override;
    // The sample at once in the gallery, else a fresh load.
    void snapshot(const WidgetContext& context, QObject* owner,
                  std::function<void(const WidgetEntry&)> done) override;
    // One fresh entry, to be reloaded 900 seconds after the timeline is built.
    void timeline(const WidgetContext& context, QObject* owner,
                  std::function<void(const WidgetTimeline&)> done) override;
};
