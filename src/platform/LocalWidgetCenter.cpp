#include "platform/LocalWidgetCenter.h"

#include "platform/LocalSocketPath.h"

#include <QLocalSocket>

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
    auto* socket = new QLocalSocket(this);
    const QByteArray bytes = *message;
    connect(socket, &QLocalSocket::connected, socket, [socket, bytes] {
        socket->write(bytes);
        // Closes once the bytes are out.
        socket->disconnectFromServer();
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->connectToServer(path);
}
