#include "panes/PreviewPane.h"

#include "platform/KeyValueStore.h"

namespace {

QString stored(const QString& key)
{
    return KeyValueStore::standard().string(key).value_or(QString());
}

const QString kLast = QStringLiteral("preview.last");

} // namespace

QString PreviewPane::savedAddress(const QString& key, const std::optional<QString>& host)
{
    if (const QString chat = stored(QStringLiteral("preview.") + key); !chat.isEmpty())
        return chat;
    if (const QString last = stored(kLast); !last.isEmpty())
        return last;
    if (host && !host->isEmpty())
        return QStringLiteral("http://") + *host + QStringLiteral(":4321");
    return QString();
}

void PreviewPane::saveAddress(const QString& address, const QString& key)
{
    KeyValueStore::standard().setValue(QStringLiteral("preview.") + key, address);
    KeyValueStore::standard().setValue(kLast, address);
}
