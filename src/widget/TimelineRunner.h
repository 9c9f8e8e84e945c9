#pragma once

#include "platform/Scheduler.h"
#include "widget/WidgetEntry.h"
#include "widget/WidgetProvider.h"

#include <QObject>

#include <memory>

// Runs one placed widget's timeline: shows the placeholder until the first timeline arrives, then
// its entry, and asks again when the timeline says (on the Scheduler) or when told to reload. Of
// overlapping loads only the newest answer is shown.
class TimelineRunner : public QObject
{
    Q_OBJECT
public:
    TimelineRunner(std::shared_ptr<WidgetProvider> provider, WidgetContext context,
                   QObject* parent = nullptr);
    ~TimelineRunner() override;

    const WidgetEntry& entry() const { return m_entry; }
    const WidgetContext& context() const { return m_context; }
    // Whether an entry of a timeline is shown (rather than the placeholder).
    bool loaded() const { return m_loaded; }
    bool isLoading() const { return m_loading; }

    // Asks for a new timeline now.
    void reload();
    // Changes the configuration and asks for a new timeline.
    void setConfiguration(const QJsonObject& configuration);

Q_SIGNALS:
    void entryChanged();

private:
    void apply(quint64 generation, const WidgetTimeline& timeline);

    std::shared_ptr<WidgetProvider> m_provider;
    WidgetContext m_context;
    WidgetEntry m_entry;
    bool m_loaded = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    Scheduler::TimerId m_reloadTimer = 0;
};
