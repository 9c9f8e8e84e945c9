#include "platform/WidgetReloadServer.h"

#include "platform/LocalSocketPath.h"
#include "platform/WidgetCenter.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace {
// A reload message is one short line; a peer sending more is not one of ours.
constexpr qsizetype kMaxPending = 4096;
} // namespace

WidgetReloadServer::WidgetReloadServer(QString name, QObject* parent)
    : QObject(parent), m_name(name.isEmpty() ? WidgetCenter::serverName() : std::move(name)),
      m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &WidgetReloadServer::accept);
}

WidgetReloadServer::~WidgetReloadServer() = default;

bool WidgetReloadServer::listen()
{
    if (m_server->isListening())
        return true;
    const QString path = LocalSocketPath::forName(m_name);
    if (path.isEmpty())
        return false;
    {
        // A socket file that accepts a connection belongs to a live host; one that does not was
        // left behind by a host that ended without cleaning up.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

bool WidgetReloadServer::isListening() const
{
    return m_server->isListening();
}

void WidgetReloadServer::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        read(socket);
    }
}

void WidgetReloadServer::read(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine(kMaxPending + 1);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        line.chop(1);
        if (line == "all") {
            Q_EMIT reloadAllRequested();
        } else if (line.startsWith("kind ")) {
            const QString kind = QString::fromUtf8(line.mid(5));
            if (WidgetCenter::encodeReload(kind))
                Q_EMIT reloadRequested(kind);
        }
    }
    if (socket->bytesAvailable() > kMaxPending)
        socket->abort();
}
