#include "phone/PhoneSecret.h"

#include "platform/KeychainBackend.h"

#include <QStringDecoder>

namespace {

KeychainQuery phoneQuery(const QString& account)
{
    KeychainQuery query;
    query.service = QString::fromLatin1(kPhoneSecretService);
    query.account = account;
    // No group: any group may hold it. Device-only: a query that names no sync matches only items
    // that are not synchronised on the platform these secrets come from.
    query.sync = false;
    return query;
}

} // namespace

std::optional<QString> phoneSecret(const QString& account)
{
    const KeychainResult result = KeychainBackend::shared().read(phoneQuery(account));
    if (!result.ok())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(result.data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

PhoneSecretState phoneSecretState(const QString& account)
{
    KeychainResult result = KeychainBackend::shared().read(phoneQuery(account));
    // Only whether there is one is wanted here.
    result.data.fill('\0');
    switch (result.status) {
    case KeychainStatus::ok:
        return PhoneSecretState::stored;
    case KeychainStatus::notFound:
        return PhoneSecretState::missing;
    case KeychainStatus::unavailable:
        return PhoneSecretState::noKeyring;
    case KeychainStatus::error:
        break;
    }
    return PhoneSecretState::failed;
}

KeychainResult storePhoneSecret(const QString& account, const QString& value)
{
    const KeychainQuery query = phoneQuery(account);
    // The item the README's secret-tool line makes, so that either way replaces the other.
    const KeychainItem item{query.service, account, false, QString()};
    QByteArray data = value.toUtf8();
    const KeychainResult stored = KeychainBackend::shared().store(item, data);
    data.fill('\0');
    if (!stored.ok())
        return stored;
    const KeychainResult others = KeychainBackend::shared().remove(query, item);
    if (!others.ok() && others.status != KeychainStatus::notFound)
        return others;
    return stored;
}

KeychainResult removePhoneSecret(const QString& account)
{
    return KeychainBackend::shared().remove(phoneQuery(account));
}
