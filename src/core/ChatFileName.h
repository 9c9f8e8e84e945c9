#pragma once

#include <QString>

#include <optional>

// The file name that stores a chat: its key with every "/" as "_", then ".json". Nothing for a key
// with a control character or a name longer than a file name may be (255 bytes).
std::optional<QString> chatFileName(const QString& chatKey);
