/*
 * Holds at most one pending section and one quick-note flag; a newer section replaces one not yet
 * taken.
 */
#include "main/MissionControlHandOff.h"

#include <utility>

MissionControlHandOff& MissionControlHandOff::shared()
{
    // Never deleted, so it stays valid while other statics are destroyed at exit.
    static MissionControlHandOff* handOff = new MissionControlHandOff;
    return *handOff;
}

void MissionControlHandOff::openSection(MissionSection section)
{
    m_pendingSection = section;
    Q_EMIT missionOpenSection();
}

void MissionControlHandOff::openQuickNote()
{
    m_pendingQuickNote = true;
    Q_EMIT missionQuickNote();
}

std::optional<MissionSection> MissionControlHandOff::takePendingSection()
{
    // Reads and clears in one step, so a second call gets nothing.
    return std::exchange(m_pendingSection, std::nullopt);
}

bool MissionControlHandOff::takePendingQuickNote()
{
    return std::exchange(m_pendingQuickNote, false);
}

void MissionControlHandOff::resetForTesting()
{
    m_pendingSection.reset();
    m_pendingQuickNote = false;
}
