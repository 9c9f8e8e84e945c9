#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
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

    // The descriptors this process has open, by number.
    static QSet<int> openDescriptors()
    {
        QSet<int> open;
        const QStringList names = QDir(QStringLiteral("/proc/self/fd"))
                                      .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
        for (const QString& name : names)
            open.insert(name.toInt());
        return open;
    }
    // Of the descriptors open now, those that were not open at before. A descriptor another thread
    // closed meanwhile (an earlier test's socket let go on its own thread) is no concern of the
    // code under test; one it left open is.
    static QSet<int> openedSince(const QSet<int>& before) { return openDescriptors() - before; }

private:
    int m_fd;
    bool m_connected = false;
};
