/*
 * Keeps the last shown section in one file-local variable shared by both functions.
 */
#include "main/MissionControlState.h"

namespace {

MissionSection s_shown = MissionSection::today;

} // namespace

MissionSection MissionControlState::shownSection()
{
    return s_shown;
}

void MissionControlState::setShownSection(MissionSection section)
{
    s_shown = section;
}
