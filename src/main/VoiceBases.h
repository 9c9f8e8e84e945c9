#pragma once

#include <QString>

// Which home bases offer voice calls, as the synced preference "voiceBases" (base ids joined by
// ","), written from each base's self-description and read by the chat screen.

// Adds (true) or removes (false) the base id; the set is stored sorted, every time.
void setVoiceEnabled(bool enabled, const QString& baseId);
// Whether the stored set holds the base id exactly.
bool voiceEnabled(const QString& baseId);
