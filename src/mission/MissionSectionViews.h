#pragma once

#include "core/MissionSection.h"
#include "mission/Mission.h"

class MissionControlModel;
class QWidget;

// The one place that maps Mission Control's sections and sheets to their views. A section or sheet
// whose screen is not built yet shows a placeholder page with its title; the screen that lands
// replaces its placeholder here, built over the screen's model (its store, its one-shot fields in
// state(), the chip flow in chips()).
namespace MissionSectionViews {

// The view of a section that shows the feed (every section but Connectors and Agents, which the
// screen hosts itself).
QWidget* section(MissionSection section, MissionControlModel& model, QWidget* parent);

// The line above the footer's link that says how fresh the feed is; none until it is built.
QWidget* freshnessLine(MissionControlModel& model, QWidget* parent);

// The sheets: the quick note, the reply draft of a chip, the scan of a capture-folder row.
QWidget* quickNoteSheet(MissionControlModel& model, QWidget* parent);
QWidget* draftSheet(const Mission::Chip& chip, MissionControlModel& model, QWidget* parent);
QWidget* scanSheet(const Mission::IngestRow& row, MissionControlModel& model, QWidget* parent);

} // namespace MissionSectionViews
