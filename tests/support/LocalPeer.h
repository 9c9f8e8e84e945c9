#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A peer on one of our local socket files, at the level of the socket: it connects at once and
// writes what the test says when the test says it, so a test can split, stall or overrun a message.
class LocalPeer
{
public:
    explicit LocalPeer(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        if (m_fd < 0 || size_t(native.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LocalPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LocalPeer(const LocalPeer&) = delete;
    LocalPeer& operator=(const LocalPeer&) = delete;

    bool isConnected() const { return m_connected; }

    // Everything, or false.
    bool write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Whether the other end has closed the connection; does not wait.
    bool isClosedByServer() const
    {
        char byte;
        return ::recv(m_fd, &byte, 1, MSG_DONTWAIT) == 0;
    }

    // The descriptors this process has open.
    static qsizetype openDescriptors() { return QDir(QStringLiteral("/proc/self/fd")).count(); }

private:
    int m_fd;
    bool m_connected = false;
};
