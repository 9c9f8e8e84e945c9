#pragma once

#include <QString>

#include <optional>

// The phone secrets: app passwords and the Messages API key, which the user puts into the keychain
// under the service "Tarnvale" (the README shows how). The app only reads them.
inline constexpr char kPhoneSecretService[] = "Tarnvale";

// The secret of an account, untrimmed, or nothing when the keychain has no such item that is kept
// on this device only, cannot be asked, or holds bytes that are not UTF-8. Synchronous; any thread.
std::optional<QString> phoneSecret(const QString& account);
