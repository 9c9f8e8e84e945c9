#pragma once

#include "mission/sections/CardSectionsModel.h"
#include "mission/sections/KnowledgeSectionModel.h"

class MissionControlModel;
class QWidget;
class RowListView;

// The read-mostly screens of Mission Control, each one list drawn from its model (which the list
// owns): the Calendar, the Projects and Areas cards, the maps of content and the skills, the
// Archives and the Ingest Log. Notes open in Obsidian; "Open Calendar" opens the desktop's
// calendar application.
namespace SectionLists {

RowListView* calendar(MissionControlModel& screen, QWidget* parent);
RowListView* cards(CardSectionsModel::Kind kind, MissionControlModel& screen, QWidget* parent);
RowListView* knowledge(KnowledgeSectionModel::Kind kind, MissionControlModel& screen, QWidget* parent);
RowListView* archives(MissionControlModel& screen, QWidget* parent);
RowListView* log(MissionControlModel& screen, QWidget* parent);

} // namespace SectionLists
