#include "app/MacCommands.h"

MacCommands& MacCommands::shared()
{
    // Never deleted: menu items and views may still hold it while the application object goes.
    static auto* hub = new MacCommands;
    return *hub;
}

void MacCommands::setSectionLabels(const QStringList& labels)
{
    if (labels == m_sectionLabels)
        return;
    m_sectionLabels = labels;
    Q_EMIT sectionLabelsChanged(m_sectionLabels);
}
