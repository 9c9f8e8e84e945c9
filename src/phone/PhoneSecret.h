#pragma once

#include "platform/KeychainBackend.h"

#include <QString>

#include <optional>

// The phone secrets: app passwords and the Messages API key, kept in the keychain under the service
// "Tarnvale" as device-only items. The user puts them there from Settings (or with secret-tool, as
// the README shows); the app's readers only read them.
inline constexpr char kPhoneSecretService[] = "Tarnvale";

// The secret of an account, untrimmed, or nothing when the keychain has no such item that is kept
// on this device only, cannot be asked, or holds bytes that are not UTF-8. Synchronous; any thread.
std::optional<QString> phoneSecret(const QString& account);

// What the keychain holds for an account, without handing out the secret.
enum class PhoneSecretState
{
    stored,
    missing,
    // No Secret Service to ask: nothing is stored and nothing can be.
    noKeyring,
    failed,
};

// Whether phoneSecret() finds a secret for the account. Synchronous; any thread.
PhoneSecretState phoneSecretState(const QString& account);

// Makes value the account's secret where phoneSecret() finds it: a device-only item without a
// group, replacing an earlier one in one step; only then are other device-only copies of the
// account (in another group) deleted, so they cannot be read instead. The result names the
// outcome and never holds the secret. Synchronous; any thread.
KeychainResult storePhoneSecret(const QString& account, const QString& value);

// Deletes every item phoneSecret() could find for the account; notFound when there was none.
KeychainResult removePhoneSecret(const QString& account);
