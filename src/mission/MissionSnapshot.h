#pragma once

#include <QByteArray>
#include <QString>

// The widgets' copy of the feed: mission.json in the folder shared with the widget host, holding
// exactly the bytes of the last GET /mission reply of the Mission Control home base that decoded
// (never re-encoded, without this device's calendar and the other Macs' parts). Only the store's
// HTTP load writes it. The file holds personal data: mode 0600 from the first byte in the 0700
// group folder, replaced whole, so the widgets never read half a file.
//
// Writing returns at once; a background writer keeps the order of writes, so the last reply wins.
// A failed write is ignored and leaves the previous file.
void writeMissionSnapshot(const QByteArray& body);

namespace MissionSnapshot {
// $XDG_DATA_HOME/<app group>/mission.json.
QString path();
// Blocks until every write asked for so far has ended (for quitting and for tests).
void flush();
} // namespace MissionSnapshot
