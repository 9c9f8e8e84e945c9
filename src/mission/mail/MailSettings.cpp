#include "mission/mail/MailSettings.h"

#include "platform/KeyValueStore.h"

#include <QVariantMap>

namespace {

const QString kGmail = QStringLiteral("gmail");
const QString kICloud = QStringLiteral("icloud");

QVariantMap storedAddresses()
{
    const QVariant value = KeyValueStore::standard().value(MailSettings::accountsKey());
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QString text(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QList<MailSettings::Account> MailSettings::accounts()
{
    const QVariantMap stored = storedAddresses();
    return {{kGmail, QStringLiteral("Gmail"), text(stored.value(kGmail))},
            {kICloud, QStringLiteral("iCloud"), text(stored.value(kICloud))},
            {domainAccount(), QStringLiteral("Kestrow"), text(stored.value(domainAccount()))}};
}

QString MailSettings::address(const QString& id)
{
    const QVariantMap stored = storedAddresses();
    if (id == kICloud || id == domainAccount())
        return text(stored.value(id));
    return text(stored.value(kGmail));
}

void MailSettings::setAddress(const QString& id, const QString& address)
{
    QVariantMap stored = storedAddresses();
    stored.insert(id, address);
    KeyValueStore::standard().setValue(accountsKey(), stored);
}

QString MailSettings::initials()
{
    return text(KeyValueStore::standard().value(initialsKey()));
}

void MailSettings::setInitials(const QString& initials)
{
    KeyValueStore::standard().setValue(initialsKey(), initials);
}
