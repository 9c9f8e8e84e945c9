#include "platform/UnixSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace UnixSocket {
namespace {

// As many connections as Qt's local server let wait before it took them.
constexpr int kBacklog = 50;
// A listener whose queue of waiting connections is full is asked again after this.
constexpr int kBusyPauseMs = 5;
// The most taken from a connection at each wake, so one busy peer cannot hold the event loop.
constexpr qsizetype kReadChunk = 64 * 1024;

// The socket address for a path; false when the path does not fit one.
bool addressFor(const QString& path, sockaddr_un& address)
{
    const QByteArray native = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || size_t(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return true;
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// A socket of its own trying to connect to a path, closed however the caller returns.
class Connecting
{
public:
    explicit Connecting(const QString& path)
    {
        if (!addressFor(path, m_address))
            return;
        m_fd = newSocket();
        if (m_fd >= 0)
            retry();
    }
    ~Connecting()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Connecting(const Connecting&) = delete;
    Connecting& operator=(const Connecting&) = delete;

    // 0 when connected, else the errno of the last attempt (EAGAIN: the listener's queue is full).
    int error() const { return m_error; }
    int fd() const { return m_fd; }

    void retry()
    {
        do {
            m_error = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address) == 0
                          ? 0
                          : errno;
        } while (m_error == EINTR);
        // An interrupted attempt may have connected all the same.
        if (m_error == EISCONN)
            m_error = 0;
    }

private:
    sockaddr_un m_address = {};
    int m_fd = -1;
    int m_error = EINVAL;
};

// Writes as much of bytes from offset on as goes at once; the new offset, or -1 when the
// connection failed.
qsizetype writeSome(int fd, const QByteArray& bytes, qsizetype offset)
{
    while (offset < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + offset, size_t(bytes.size() - offset), MSG_NOSIGNAL);
        if (n > 0) {
            offset += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return offset;
        return -1;
    }
    return offset;
}

} // namespace

bool sendAll(const QString& path, const QByteArray& bytes, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    Connecting peer(path);
    while (peer.error() == EAGAIN && !deadline.hasExpired()) {
        ::poll(nullptr, 0, kBusyPauseMs);
        peer.retry();
    }
    if (peer.error() != 0)
        return false;
    qsizetype written = 0;
    for (;;) {
        written = writeSome(peer.fd(), bytes, written);
        if (written < 0)
            return false;
        if (written == bytes.size())
            return true;
        pollfd ready = {peer.fd(), POLLOUT, 0};
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return false;
        if (::poll(&ready, 1, int(remaining)) < 0 && errno != EINTR)
            return false;
    }
}

bool sendNow(const QString& path, const QByteArray& bytes)
{
    const Connecting peer(path);
    return peer.error() == 0 && writeSome(peer.fd(), bytes, 0) == bytes.size();
}

bool accepts(const QString& path)
{
    const Connecting peer(path);
    // A full queue of waiting connections is a live listener too.
    return peer.error() == 0 || peer.error() == EAGAIN;
}

} // namespace UnixSocket

// One accepted connection: its descriptor, its watch, and what it sent past its last line end.
class UnixSocketServer::Connection : public QObject
{
public:
    Connection(int fd, UnixSocketServer* server)
        : QObject(server), m_fd(fd), m_watch(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        connect(m_watch, &QSocketNotifier::activated, this, [this, server] { server->read(this); });
    }
    ~Connection() override
    {
        // The watch goes before the descriptor it watches.
        delete m_watch;
        ::close(m_fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return m_fd; }
    QByteArray pending;

private:
    int m_fd;
    QSocketNotifier* m_watch;
};

UnixSocketServer::UnixSocketServer(qsizetype maxLine, LineHandler onLine, QObject* parent)
    : QObject(parent), m_maxLine(maxLine), m_onLine(std::move(onLine))
{}

UnixSocketServer::~UnixSocketServer()
{
    // The watches go before the descriptors they watch.
    const QObjectList watched = children();
    qDeleteAll(watched);
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(m_path.constData());
}

bool UnixSocketServer::listen(const QString& path)
{
    sockaddr_un address;
    if (m_fd >= 0 || !UnixSocket::addressFor(path, address))
        return false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = UnixSocket::newSocket();
    if (fd < 0)
        return false;
    // The file takes the socket's mode when bind makes it, so it is never open to others, even for
    // a moment; the file's own mode is set too, in case the system did not.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        ::close(fd);
        return false;
    }
    ::unlink(native.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    if (::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, UnixSocket::kBacklog) != 0) {
        ::close(fd);
        ::unlink(native.constData());
        return false;
    }
    m_fd = fd;
    m_path = native;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &UnixSocketServer::acceptPending);
    return true;
}

void UnixSocketServer::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            new Connection(fd, this);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // None left, or none can be had now: the watch wakes again for the rest.
        return;
    }
}

void UnixSocketServer::read(Connection* connection)
{
    QByteArray& pending = connection->pending;
    const qsizetype had = pending.size();
    pending.resize(had + UnixSocket::kReadChunk);
    ssize_t n;
    do {
        n = ::recv(connection->fd(), pending.data() + had, size_t(UnixSocket::kReadChunk), 0);
    } while (n < 0 && errno == EINTR);
    pending.resize(had + std::max<ssize_t>(n, 0));
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (n <= 0) {
        // The peer closed or failed: a line it did not finish goes with it.
        delete connection;
        return;
    }

    const QPointer<Connection> alive(connection);
    for (;;) {
        const qsizetype end = pending.indexOf('\n');
        if (end < 0) {
            if (pending.size() > m_maxLine)
                delete connection;
            return;
        }
        if (end + 1 > m_maxLine) {
            delete connection;
            return;
        }
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        const AfterLine after = m_onLine(line);
        if (!alive)
            return;
        if (after == AfterLine::close) {
            delete connection;
            return;
        }
    }
}
