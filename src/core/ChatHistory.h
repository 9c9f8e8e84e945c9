#pragma once

#include "core/StreamMessage.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// The saved messages of each chat: one JSON file per chat in the `history` folder of the app's
// data folder, holding at most the last 200 messages, oldest first.
//
// Saving returns at once: the file is written (atomically, mode 0600) by a background writer that
// keeps the order of saves and deletes, so a long history never stalls the main thread on the
// disk. Reading sees the latest save or delete even before it reached the disk. Histories are read
// only when a screen shows them, with ChatHistory::load() off the main thread; nothing keeps them
// in memory for the chat list.
namespace ChatHistory {
inline constexpr int kLimit = 200;

// The history file's name for a chat key: every "/" becomes "_", then ".json". Nothing for a key
// with a control character or a name longer than a file name may be (255 bytes).
std::optional<QString> fileName(const QString& chatKey);

// Blocks until every save and delete asked for so far is on disk. The app calls it when quitting.
void flush();

using Loaded = std::function<void(const QList<StreamMessage>& messages)>;

// Reads a chat's saved messages on a worker thread, never on the caller's, and hands them to done
// on the main thread, only while context lives. The newest save or delete asked for before the
// call is seen even when it has not reached the disk yet. A missing or unreadable file gives an
// empty list. This is how a screen gets the history it shows: the list is the screen's own copy,
// gone with the screen.
//
//     ChatHistory::load(key, this, [this](const QList<StreamMessage>& messages) { show(messages); });
void load(const QString& chatKey, QObject* context, Loaded done);
} // namespace ChatHistory

// The history file of a chat, making sure its folder exists; nothing when there is no usable
// folder or the key names no file.
std::optional<QUrl> historyURL(const QString& chatKey);

// Keeps the newest 200 messages of the list as the chat's history. Failures are silent.
void saveHistory(const QList<StreamMessage>& messages, const QString& chatKey);

// The chat's saved messages; empty when there is no file or it cannot be read. Reads the disk on
// the caller's thread: the main thread uses ChatHistory::load() instead.
QList<StreamMessage> loadHistory(const QString& chatKey);

// Removes the chat's history file; a missing file is no error.
void deleteHistory(const QString& chatKey);
