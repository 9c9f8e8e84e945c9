#pragma once

#include <QString>

// Records that belong to this installation and never follow the user to other computers. All
// are kept in the standard defaults and keyed by the chat key (Session::chatKey()); callers are
// on the main thread.

// Records now as the moment the user looked at the chat, in the standard defaults and in the
// group defaults the widget host reads ("seenAt": chat key -> seconds since 1970), then asks the
// widgets that list chats to reload.
void markSeen(const QString& chatKey);

// The newest desk line time (wire milliseconds) already merged into the chat, 0 when none.
double deskSyncedAt(const QString& chatKey);
void setDeskSyncedAt(double mark, const QString& chatKey);

// This installation's id: a random upper-case UUID made on first use and kept.
QString deviceId();
