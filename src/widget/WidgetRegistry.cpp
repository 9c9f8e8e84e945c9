#include "widget/WidgetRegistry.h"

void WidgetRegistry::add(WidgetDescriptor descriptor)
{
    if (find(descriptor.kind))
        return;
    m_descriptors.append(std::move(descriptor));
}

const WidgetDescriptor* WidgetRegistry::find(const QString& kind) const
{
    for (const WidgetDescriptor& d : m_descriptors) {
        if (d.kind == kind)
            return &d;
    }
    return nullptr;
}
