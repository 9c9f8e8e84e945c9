#include "widget/Provider.h"

#include "platform/Scheduler.h"

WidgetEntry Provider::placeholder(const WidgetContext&) const
{
    return Entry::sample();
}

void Provider::snapshot(const WidgetContext& context, QObject* owner,
                        std::function<void(const WidgetEntry&)> done)
{
    if (context.isPreview) {
        done(Entry::sample());
        return;
    }
    loadAgentsEntry(owner, [done](const Entry& entry) { done(entry); });
}

void Provider::timeline(const WidgetContext&, QObject* owner, std::function<void(const WidgetTimeline&)> done)
{
    loadAgentsEntry(owner, [done](const Entry& entry) {
        done(WidgetTimeline{{entry}, Scheduler::shared().now().addSecs(900)});
    });
}
