#pragma once

#include "widget/Screen.h"
#include "widget/WidgetProvider.h"

#include <QList>

// The timeline provider of the stack widget: the configuration's screens, most urgent first when
// asked, showing the recent pick or else the first.
class StackProvider final : public WidgetProvider
{
public:
    // The today screen's sample with the arrows to vault and messages, 1 of 13.
    WidgetEntry placeholder(const WidgetContext& context) const override;
    void snapshot(const WidgetContext& context, QObject* owner,
                  std::function<void(const WidgetEntry&)> done) override;
    void timeline(const WidgetContext& context, QObject* owner,
                  std::function<void(const WidgetTimeline&)> done) override;
};

// Loads the snapshot (when a screen other than agents is stacked) and the agents entry (when agents
// is) at once, builds an entry per screen whose data came, orders them, and gives the one shown
// with its stack navigation and the highest relevance of all.
void loadStackEntry(const QList<Screen>& screens, bool smart, QObject* context,
                    std::function<void(const ScreenEntry&)> done);

// The agents screen of a stack, from the agents widget's entry.
ScreenEntry agentsScreenEntry(const Entry& entry);
