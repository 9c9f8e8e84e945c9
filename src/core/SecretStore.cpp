#include "core/SecretStore.h"

#include "platform/BuildSettings.h"

#include <QHash>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <mutex>

namespace {
Q_LOGGING_CATEGORY(lcSecrets, "dunmere.secrets")

KeychainQuery variantQuery(const QString& account, const SecretQueryVariant& variant)
{
    return secretQuery(account, variant.synchronizable, variant.accessGroup);
}

// Exact UTF-8, a leading byte-order mark included, so a value reads back as it was written.
std::optional<QString> decodeUtf8(const QByteArray& data)
{
    if (!data.isValidUtf8())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return QString(decoder(data));
}
// What the keychain last said of each account read or written since the cache was turned on:
// the secret, or nothing when no item exists.
struct SecretCache
{
    std::mutex lock;
    bool enabled = false;
    QHash<QString, std::optional<QString>> known;
    // The keychain the copies came from; another one installed (tests do) forgets them.
    KeychainBackend* backend = nullptr;
    // Counts writes, so that a read that raced with a write never puts back the older answer.
    quint64 writes = 0;

    // Under lock: drops the copies when they came from another keychain than the current one.
    void follow(KeychainBackend* current)
    {
        if (backend != current) {
            known.clear();
            backend = current;
        }
    }
};

SecretCache& secretCache()
{
    static SecretCache instance;
    return instance;
}

// Reads every variant in order. definitive: the keychain answered (an item, or none anywhere).
std::optional<QString> readFromKeychain(const QString& account, bool* definitive)
{
    KeychainBackend& keychain = KeychainBackend::shared();
    *definitive = true;
    for (const SecretQueryVariant& variant : kSecretQueryVariants) {
        const KeychainResult found = keychain.read(variantQuery(account, variant));
        if (found.ok())
            return decodeUtf8(found.data);
        if (found.status != KeychainStatus::notFound)
            *definitive = false;
    }
    return std::nullopt;
}

// Records what a write left in the keychain; unknown drops the kept copy.
void remember(const QString& account, std::optional<std::optional<QString>> known)
{
    SecretCache& c = secretCache();
    std::lock_guard<std::mutex> guard(c.lock);
    ++c.writes;
    if (!c.enabled)
        return;
    c.follow(&KeychainBackend::shared());
    if (known)
        c.known.insert(account, *known);
    else
        c.known.remove(account);
}

} // namespace

void setSecretCacheEnabled(bool enabled)
{
    SecretCache& c = secretCache();
    std::lock_guard<std::mutex> guard(c.lock);
    c.enabled = enabled;
    c.known.clear();
}

bool isSecretCacheEnabled()
{
    SecretCache& c = secretCache();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.enabled;
}

KeychainQuery secretQuery(const QString& account, bool synchronizable, bool accessGroup)
{
    KeychainQuery query;
    query.service = QString::fromLatin1(kSecretService);
    query.account = account;
    query.sync = synchronizable;
    if (accessGroup)
        query.group = QString::fromLatin1(BuildSettings::kKeychainAccessGroup);
    return query;
}

std::optional<QString> readSecret(const QString& account)
{
    SecretCache& c = secretCache();
    bool enabled = false;
    quint64 writesBefore = 0;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        enabled = c.enabled;
        c.follow(&KeychainBackend::shared());
        if (const auto kept = c.known.constFind(account); enabled && kept != c.known.constEnd())
            return *kept;
        writesBefore = c.writes;
    }
    bool definitive = false;
    std::optional<QString> found = readFromKeychain(account, &definitive);
    if (!enabled)
        return found;
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.enabled && definitive && c.writes == writesBefore && c.backend == &KeychainBackend::shared())
        c.known.insert(account, found);
    return found;
}

void writeSecret(const QString& account, const QString& value)
{
    if (readSecret(account).value_or(QString()) == value)
        return;
    KeychainBackend& keychain = KeychainBackend::shared();

    if (value.isEmpty()) {
        bool removed = true;
        for (const SecretQueryVariant& variant : kSecretQueryVariants) {
            const KeychainResult result = keychain.remove(variantQuery(account, variant));
            removed = removed && (result.ok() || result.status == KeychainStatus::notFound);
        }
        // Once removed, the secret is gone from memory too; when the keychain refused, the kept
        // copy goes and the next read asks the keychain again.
        remember(account,
                 removed ? std::optional<std::optional<QString>>(std::optional<QString>()) : std::nullopt);
        return;
    }

    const QByteArray data = value.toUtf8();
    QString lastError;
    for (const SecretQueryVariant& variant : kSecretQueryVariants) {
        const KeychainItem item = variantQuery(account, variant).item();
        const KeychainResult stored = keychain.store(item, data);
        if (!stored.ok()) {
            lastError = stored.error;
            continue;
        }
        // The new secret is safe; copies left under the other variants would shadow it or go stale.
        for (const SecretQueryVariant& other : kSecretQueryVariants)
            keychain.remove(variantQuery(account, other), item);
        remember(account, std::optional<QString>(value));
        return;
    }
    remember(account, std::nullopt);
    qCWarning(lcSecrets).noquote() << "The keyring did not keep the secret" << account << "-" << lastError;
}
