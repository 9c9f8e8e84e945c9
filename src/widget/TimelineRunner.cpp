#include "widget/TimelineRunner.h"

#include <chrono>

TimelineRunner::TimelineRunner(std::shared_ptr<WidgetProvider> provider, WidgetContext context,
                               QObject* parent)
    : QObject(parent), m_provider(std::move(provider)), m_context(std::move(context)),
      m_entry(m_provider->placeholder(m_context))
{}

TimelineRunner::~TimelineRunner()
{
    Scheduler::shared().cancel(m_reloadTimer);
}

void TimelineRunner::reload()
{
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_provider->timeline(m_context, this,
                         [this, generation](const WidgetTimeline& timeline) { apply(generation, timeline); });
}

void TimelineRunner::setConfiguration(const QJsonObject& configuration)
{
    m_context.configuration = configuration;
    reload();
}

void TimelineRunner::apply(quint64 generation, const WidgetTimeline& timeline)
{
    // An older load that ends after a newer one started has nothing left to say.
    if (generation != m_generation)
        return;
    m_loading = false;
    Scheduler& scheduler = Scheduler::shared();
    scheduler.cancel(m_reloadTimer);
    const qint64 wait = std::max<qint64>(0, scheduler.now().msecsTo(timeline.reloadAfter));
    m_reloadTimer = scheduler.after(std::chrono::milliseconds(wait), this, [this] { reload(); });
    if (timeline.entries.isEmpty())
        return;
    m_entry = timeline.entries.first();
    m_loaded = true;
    Q_EMIT entryChanged();
}
