#include "platform/UnityBadge.h"

#include <QDBusMessage>
#include <QVariantMap>

UnityBadge::UnityBadge(const QDBusConnection& connection, QString appUri, QObject* parent)
    : Badge(parent), m_connection(connection), m_appUri(std::move(appUri))
{}

void UnityBadge::setCount(int count)
{
    count = qMax(count, 0);
    if (count == m_count)
        return;
    m_count = count;
    if (!m_connection.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), qint64(count));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    signal << m_appUri << properties;
    m_connection.send(signal);
}
