#include "platform/LocalWidgetCenter.h"

#include "platform/LocalSocketPath.h"
#include "platform/UnixSocket.h"

LocalWidgetCenter::LocalWidgetCenter(QString name, QObject* parent)
    : WidgetCenter(parent), m_name(name.isEmpty() ? serverName() : std::move(name))
{}

void LocalWidgetCenter::reloadAllTimelines()
{
    send(encodeReload(std::nullopt));
}

void LocalWidgetCenter::reloadTimelines(const QString& kind)
{
    send(encodeReload(kind));
}

void LocalWidgetCenter::send(const std::optional<QByteArray>& message)
{
    const QString path = LocalSocketPath::forName(m_name);
    if (!message || path.isEmpty())
        return;
    // The message is far smaller than what a fresh connection takes at once.
    UnixSocket::sendNow(path, *message);
}
