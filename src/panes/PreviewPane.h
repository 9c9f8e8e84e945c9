#pragma once

#include <QString>

#include <optional>

// The page preview beside a chat. Its address memory: the last address previewed in each chat
// ("preview.<key>") and in any chat ("preview.last"), kept in the standard defaults.
class PreviewPane
{
public:
    // What to show when the pane opens with no address: the chat's last address, else the last
    // one of any chat, else port 4321 of the chat's home base, else nothing.
    static QString savedAddress(const QString& key, const std::optional<QString>& host);
    // Remembers an address for the chat and as the last one of any chat.
    static void saveAddress(const QString& address, const QString& key);
};
