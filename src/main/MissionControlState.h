#pragma once

#include "core/MissionSection.h"

// What the Mission Control screen last showed, kept for the life of the process: the screen writes
// it whenever it shows a section, and the main window's refresh loop reads it to poll faster while
// the Agents section (the chat list) is up. Main thread only.
struct MissionControlState
{
    // `today` until a screen has shown something; never reset when the screen goes away.
    static MissionSection shownSection();
    static void setShownSection(MissionSection section);
};
