#pragma once

#include "widget/WidgetFamily.h"
#include "widget/WidgetProvider.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One widget kind as the host offers it in the gallery.
struct WidgetDescriptor
{
    // The kind the app names when it asks for reloads.
    QString kind;
    QString displayName;
    QString description;
    QList<WidgetFamily> families;
    std::shared_ptr<WidgetProvider> provider;
    // For kinds the user configures ("Edit Widget…"): the configuration a new widget starts with.
    std::optional<QJsonObject> defaultConfiguration;

    bool configurable() const { return defaultConfiguration.has_value(); }
};

// The kinds of the host, in the order the gallery lists them.
class WidgetRegistry
{
public:
    // A second descriptor of a kind already listed is ignored.
    void add(WidgetDescriptor descriptor);
    const QList<WidgetDescriptor>& descriptors() const { return m_descriptors; }
    const WidgetDescriptor* find(const QString& kind) const;

private:
    QList<WidgetDescriptor> m_descriptors;
};
