#pragma once

#include <QString>

#include <optional>

// The unsent composer text of each chat, kept in the standard defaults ("drafts": chat key ->
// text, "draftsAt": chat key -> milliseconds since 1970 of the last save), and the messages the
// main window hands to the session screen of a chat it opens.

// The saved draft of a chat; empty when there is none.
QString draftText(const QString& chatKey);
// Saves the draft, or removes it when the text is empty; either way stamps the time.
void saveDraft(const QString& text, const QString& chatKey);
// Milliseconds since 1970 of the last saveDraft for the chat; 0 when never.
double draftSavedAt(const QString& chatKey);
// The number stored for the chat key in the standard-defaults dictionary under defaultsKey; 0
// when there is none.
double storedTime(const QString& defaultsKey, const QString& chatKey);

// A text for the session screen of a chat to send once it is shown; replaces an earlier one.
// Held in memory only, main thread only.
void queuePendingMessage(const QString& text, const QString& chatKey);
// Removes and returns the queued text, so it is delivered at most once.
std::optional<QString> takePendingMessage(const QString& chatKey);
