#pragma once

#include "widget/Screen.h"
#include "widget/WidgetProvider.h"

// The timeline provider of one screen widget: its screen's entry from the mission snapshot,
// reloaded 900 seconds after it was built.
class ScreenProvider final : public WidgetProvider
{
public:
    explicit ScreenProvider(Screen screen) : m_screen(screen) {}

    Screen screen() const { return m_screen; }

    WidgetEntry placeholder(const WidgetContext& context) const override;
    void snapshot(const WidgetContext& context, QObject* owner,
                  std::function<void(const WidgetEntry&)> done) override;
    void timeline(const WidgetContext& context, QObject* owner,
                  std::function<void(const WidgetTimeline&)> done) override;

    // Loads the snapshot and builds the screen's entry, or the unloaded one without a snapshot.
    static void loadEntry(Screen screen, QObject* owner, std::function<void(const ScreenEntry&)> done);

private:
    Screen m_screen;
};
