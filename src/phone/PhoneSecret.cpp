#include "phone/PhoneSecret.h"

#include "platform/KeychainBackend.h"

#include <QStringDecoder>

std::optional<QString> phoneSecret(const QString& account)
{
    KeychainQuery query;
    query.service = QString::fromLatin1(kPhoneSecretService);
    query.account = account;
    // No group: any group may hold it. Device-only: a query that names no sync matches only items
    // that are not synchronised on the platform these secrets come from.
    query.sync = false;
    const KeychainResult result = KeychainBackend::shared().read(query);
    if (!result.ok())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(result.data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
