#include "main/ShellBindings.h"

void ShellBindings::setSelection(MissionSection section)
{
    if (section == m_selection)
        return;
    m_selection = section;
    Q_EMIT selectionChanged(section);
}

void ShellBindings::setBadges(const Badges& badges)
{
    if (badges == m_badges)
        return;
    m_badges = badges;
    Q_EMIT badgesChanged();
}

void ShellBindings::setSettingsOpen(bool open)
{
    if (open == m_settingsOpen)
        return;
    m_settingsOpen = open;
    Q_EMIT settingsOpenChanged(open);
}
