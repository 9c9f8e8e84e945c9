#include "core/SecretStore.h"

#include "platform/BuildSettings.h"

#include <QLoggingCategory>
#include <QStringDecoder>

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
} // namespace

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
    KeychainBackend& keychain = KeychainBackend::shared();
    for (const SecretQueryVariant& variant : kSecretQueryVariants) {
        const KeychainResult found = keychain.read(variantQuery(account, variant));
        if (found.ok())
            return decodeUtf8(found.data);
    }
    return std::nullopt;
}

void writeSecret(const QString& account, const QString& value)
{
    if (readSecret(account).value_or(QString()) == value)
        return;
    KeychainBackend& keychain = KeychainBackend::shared();

    if (value.isEmpty()) {
        for (const SecretQueryVariant& variant : kSecretQueryVariants)
            keychain.remove(variantQuery(account, variant));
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
        return;
    }
    qCWarning(lcSecrets).noquote() << "The keychain did not keep the secret" << account << "-" << lastError;
}
