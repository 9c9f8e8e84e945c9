#pragma once

#include "widget/WidgetEntry.h"
#include "widget/WidgetFamily.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>

#include <functional>

class QObject;

// What the host tells a provider about the widget it serves.
struct WidgetContext
{
    WidgetFamily family = WidgetFamily::small;
    // A preview in the gallery: answer with the sample at once, without loading.
    bool isPreview = false;
    // The widget's configuration (empty for kinds the user does not configure).
    QJsonObject configuration;
};

// Entries to show, and when to ask for the next timeline.
struct WidgetTimeline
{
    QList<WidgetEntry> entries;
    QDateTime reloadAfter;
};

// The data side of one widget kind, as the desktop's widget service asks for it: a placeholder at
// once, a snapshot, and a timeline. Answers arrive on the main thread while context lives.
class WidgetProvider
{
public:
    virtual ~WidgetProvider() = default;

    virtual WidgetEntry placeholder(const WidgetContext& context) const = 0;
    virtual void snapshot(const WidgetContext& context, QObject* owner,
                          std::function<void(const WidgetEntry&)> done) = 0;
    virtual void timeline(const WidgetContext& context, QObject* owner,
                          std::function<void(const WidgetTimeline&)> done) = 0;
};
