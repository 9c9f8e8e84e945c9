#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// Our own processes talking over a local stream socket file, with QtCore alone: Qt's local sockets
// would bring its network library, and the first of these talks runs before the first frame.
// Every descriptor is close-on-exec and non-blocking, and writing to a peer that has gone raises
// no signal.
namespace UnixSocket {

// Connects to the socket at path, writes all of bytes and closes, waiting at most timeoutMs in
// all. True once every byte is with the peer.
bool sendAll(const QString& path, const QByteArray& bytes, int timeoutMs);

// The same without waiting at all: false when nothing listens, or the listener cannot take the
// bytes at once.
bool sendNow(const QString& path, const QByteArray& bytes);

// Whether a live server listens at path. A socket file left by a process that ended accepts
// nothing.
bool accepts(const QString& path);

} // namespace UnixSocket

// Listens on a socket file and hands each complete line of each connection to its owner. A
// connection that sends more than maxLine bytes without a line end is closed, and so is one whose
// line (its end included) is longer than that.
class UnixSocketServer : public QObject
{
    Q_OBJECT
public:
    enum class AfterLine
    {
        keepReading,
        close,
    };
    // Takes a line without its end. The owner may delete the server from here.
    using LineHandler = std::function<AfterLine(const QByteArray& line)>;

    UnixSocketServer(qsizetype maxLine, LineHandler onLine, QObject* parent = nullptr);
    // Closes every connection and removes the socket file.
    ~UnixSocketServer() override;

    // Listens at path in place of any socket file there: the caller has made sure that no live
    // server owns it. The file is only for this user from the moment it exists.
    bool listen(const QString& path);
    bool isListening() const { return m_fd >= 0; }

private:
    class Connection;
    void acceptPending();
    void read(Connection* connection);

    qsizetype m_maxLine;
    LineHandler m_onLine;
    QByteArray m_path;
    int m_fd = -1;
};
