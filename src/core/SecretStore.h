#pragma once

#include "platform/KeychainBackend.h"

#include <QString>

#include <array>
#include <optional>

// The home bases' secrets (bearer tokens and end-to-end keys) live only here: generic-password
// items of one keychain service, addressed by account name ("base.<id>.token", "base.<id>.e2e",
// "relay.<relayId>.e2e"), shared with the widget host through the keychain access group. The app
// reads and writes; the widget host only reads, with the same variants in the same order.
//
// Each call may run on any thread. Without the in-memory copies below, each one goes to
// KeychainBackend::shared() synchronously.

inline constexpr char kSecretService[] = "TarnvaleSecrets";

// One way of asking the keychain for an item: in the shared access group or in any group, and
// among synchronised or device-only items.
struct SecretQueryVariant
{
    bool accessGroup;
    bool synchronizable;
};

// Tried in this order by every read and write.
inline constexpr std::array<SecretQueryVariant, 3> kSecretQueryVariants{{
    {true, true},
    {false, true},
    {false, false},
}};

// The query of one variant for an account; the access group is named only when asked for.
KeychainQuery secretQuery(const QString& account, bool synchronizable, bool accessGroup);

// The secret stored under the account, or nothing. The first variant that finds an item decides:
// when its data are not UTF-8 the answer is nothing, whatever later variants hold. Failures of the
// keychain read as nothing.
std::optional<QString> readSecret(const QString& account);

// Makes value the account's secret; an empty value removes it. Writing the stored value again
// touches nothing. The new item replaces an existing one in one step and only then are the copies
// under the other variants deleted, so a refused write leaves the previous secret in place.
// Failures are not reported to the caller.
void writeSecret(const QString& account, const QString& value);

// Keeps what readSecret() learns in this process's memory, so that reading a secret again (the list
// of home bases every few seconds, the relay's key on every sealed request and socket) makes no
// round trip to the Secret Service. writeSecret() replaces or drops the kept copy as it writes, so
// a new token is used and a removed key stops sealing at once; a read the keychain could not
// answer (no Secret Service, a refusal) is not kept. Off until turned on: the app turns it on at
// start, since no other process writes its secrets. Turning it off forgets every copy.
void setSecretCacheEnabled(bool enabled);
bool isSecretCacheEnabled();
