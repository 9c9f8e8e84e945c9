#include "widget/ScreenProvider.h"

#include "platform/Scheduler.h"
#include "widget/SnapLoader.h"

WidgetEntry ScreenProvider::placeholder(const WidgetContext&) const
{
    return placeholderEntry(m_screen);
}

void ScreenProvider::snapshot(const WidgetContext& context, QObject* owner,
                              std::function<void(const WidgetEntry&)> done)
{
    if (context.isPreview) {
        done(placeholderEntry(m_screen));
        return;
    }
    loadEntry(m_screen, owner, [done](const ScreenEntry& entry) { done(entry); });
}

void ScreenProvider::timeline(const WidgetContext&, QObject* owner,
                              std::function<void(const WidgetTimeline&)> done)
{
    loadEntry(m_screen, owner, [done](const ScreenEntry& entry) {
        done(WidgetTimeline{{entry}, Scheduler::shared().now().addSecs(900)});
    });
}

void ScreenProvider::loadEntry(Screen screen, QObject* owner, std::function<void(const ScreenEntry&)> done)
{
    loadSnap(owner, [screen, done](const LoadedSnap& loaded) {
        done(loaded.snap ? screenEntry(screen, *loaded.snap, loaded.savedAt) : unloadedEntry(screen));
    });
}
