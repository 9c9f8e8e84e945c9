#pragma once

#include "platform/KeychainBackend.h"

// libsecret behind LibsecretKeychainBackend. It lives in a module of its own (dunmere_keychain),
// loaded on the first keychain read, write or delete, from whichever thread that is: linked into
// the app, libsecret, GIO and GObject would be mapped and relocated on every start, before the
// first frame. The module holds nothing of the app's own code, only this interface's other side.
// Each call is synchronous and safe from any thread; the caller has checked that a session bus is
// there to ask.
class SecretServiceEngine
{
public:
    // The schema of the items, as a keyring manager shows it.
    static constexpr char kSchemaName[] = "app.tarnvale.Secret";

    virtual ~SecretServiceEngine() = default;

    virtual KeychainResult read(const KeychainQuery& query) const = 0;
    virtual KeychainResult store(const KeychainItem& item, const QByteArray& data) const = 0;
    virtual KeychainResult remove(const KeychainQuery& query,
                                  const std::optional<KeychainItem>& keep) const = 0;

    // The loaded module's engine, or nothing (with one warning) when it cannot be loaded. Loads it
    // on the first call; any thread.
    static const SecretServiceEngine* loaded();
};

// The module's one entry point; the engine it returns lives as long as the process.
extern "C" using MakeSecretServiceEngine = SecretServiceEngine * (*)();
inline constexpr char kMakeSecretServiceEngine[] = "dunmere_make_secret_service_engine";
