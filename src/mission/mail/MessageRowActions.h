#pragma once

#include "mission/Mission.h"
#include "mission/mail/RowAction.h"

class MailListView;
class MissionControlModel;
class QWidget;

// What a mail or message row's actions do on the Mission Control screen: a chip goes to the chip
// flow's tap (draft sheet, confirmation or job), "Agent" and "Send to agent" hand the row to the
// screen's agent start, "Read" opens the thread reader as a sheet over the row's window, and the
// open item hands the row's link to the link policy. Shared by the inbox, messages and sent lists.
namespace MessageRowActions {

void perform(const Mission::Row& row, const RowAction& action, MissionControlModel& screen, QWidget* anchor);
// Opens the thread reader of the row as a window-modal sheet.
void read(const Mission::Row& row, MissionControlModel& screen, QWidget* anchor);
// Opens a photo at full size.
void showPhoto(qint64 id, MissionControlModel& screen, QWidget* anchor);
// Runs the list's row actions and opens its photos, anchored on (and for as long as) anchor lives.
void follow(MailListView* list, MissionControlModel& screen, QWidget* anchor);

} // namespace MessageRowActions
