#include "platform/WidgetReloadServer.h"

#include "platform/LocalSocketPath.h"
#include "platform/UnixSocket.h"
#include "platform/WidgetCenter.h"

namespace {
// A reload message is one short line; a peer sending more is not one of ours.
constexpr qsizetype kMaxPending = 4096;
} // namespace

WidgetReloadServer::WidgetReloadServer(QString name, QObject* parent)
    : QObject(parent), m_name(name.isEmpty() ? WidgetCenter::serverName() : std::move(name)),
      m_server(new UnixSocketServer(
          kMaxPending,
          [this](const QByteArray& line) {
              receive(line);
              return UnixSocketServer::AfterLine::keepReading;
          },
          this))
{}

WidgetReloadServer::~WidgetReloadServer() = default;

bool WidgetReloadServer::listen()
{
    if (m_server->isListening())
        return true;
    const QString path = LocalSocketPath::forName(m_name);
    if (path.isEmpty())
        return false;
    // A socket file that accepts a connection belongs to a live host; one that does not was left
    // behind by a host that ended without cleaning up, and is taken over.
    if (UnixSocket::accepts(path))
        return false;
    return m_server->listen(path);
}

bool WidgetReloadServer::isListening() const
{
    return m_server->isListening();
}

void WidgetReloadServer::receive(const QByteArray& line)
{
    if (line == "all") {
        Q_EMIT reloadAllRequested();
    } else if (line.startsWith("kind ")) {
        const QString kind = QString::fromUtf8(line.mid(5));
        if (WidgetCenter::encodeReload(kind))
            Q_EMIT reloadRequested(kind);
    }
}
