#pragma once

#include "mission/Mission.h"
#include "mission/sections/RowActions.h"

#include <QUrl>

#include <functional>

class MissionControlModel;
struct NextRow;

// What a next-action row does on the Mission Control screen: Done and Archive change its to-do's
// line through the store, Send to AI hands its note to the screen's agent start, and the click and
// "Open in Obsidian" open the note. Shared by the Today screen and the project and area cards.
class NextRowActions
{
public:
    using Opener = std::function<void(const QUrl&)>;

    NextRowActions(MissionControlModel& screen, Opener open);

    // Leading: Send to AI (no full swipe). Trailing, with a to-do: Done (full swipe), Archive.
    // Menu: Send to AI, then Done and Archive with a to-do, then Open in Obsidian.
    RowActions actions(const NextRow& row) const;

    void open(const NextRow& row) const;
    void sendToAI(const Mission::Next& next) const;
    // Marks the to-do done or archives it; nothing while its line is already being changed, so a
    // second tap never sends a second request.
    void setTodo(const Mission::Todo& todo, bool done, bool archive) const;

private:
    MissionControlModel& m_screen;
    Opener m_open;
};
