#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The saved conversations of phone-alone chats: one file per chat in the "phone-chats" folder of
// the app's data folder (mode 0700), holding the chat's Messages API history as one compact JSON
// array (mode 0600, replaced atomically). When that folder cannot be made, nothing is saved: there
// is no other place for it.
//
// Saving and removing return at once: one background writer keeps their order and writes only the
// newest save of a file. Loading reads off the main thread and sees the newest save or removal
// asked for before it, even when that has not reached the disk yet.
namespace PhoneChatFiles {

// The file name of a chat: its id with every "/" as "_", then ".json". Nothing for an id with a
// control character or a name longer than a file name may be (255 bytes).
std::optional<QString> fileName(const QString& sessionId);
// The folder, made when missing; nothing when it cannot be made. Blocks on the disk.
std::optional<QString> folder();

void save(const QString& sessionId, const QJsonArray& history);
void remove(const QString& sessionId);

// The saved history, or an empty one when there is no file or it is not a JSON array of objects.
// done runs on the main thread, later, while context lives.
void load(const QString& sessionId, QObject* context, std::function<void(const QJsonArray&)> done);
// The same, blocking (any thread but the GUI thread).
QJsonArray loadNow(const QString& sessionId);

// Blocks until every save and removal asked for so far is on disk. The app calls it when quitting.
void flush();

} // namespace PhoneChatFiles
