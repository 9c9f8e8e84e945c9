// Qt's network library behind the app's HTTP client, WebSockets, TLS streams and trusted
// authorities, built as a module that the app loads after its first frame. It links Qt's network
// and WebSocket libraries and nothing of the app's own code.
#include "platform/NetworkWire.h"

#include "platform/AnswerLater.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QWebSocket>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

WireFailure socketFailure(QAbstractSocket::SocketError error, const QString& detail)
{
    using E = QAbstractSocket::SocketError;
    using C = NetError::Code;
    switch (error) {
    case E::ConnectionRefusedError:
        return {C::cannotConnectToHost, detail};
    case E::HostNotFoundError:
        return {C::cannotFindHost, detail};
    case E::RemoteHostClosedError:
        return {C::networkConnectionLost, detail, true};
    case E::NetworkError:
        return {C::networkConnectionLost, detail};
    case E::SocketTimeoutError:
        return {C::timedOut, detail};
    case E::SslHandshakeFailedError:
    case E::SslInternalError:
    case E::SslInvalidUserDataError:
        return {C::secureConnectionFailed, detail};
    default:
        return {C::unknown, detail};
    }
}

NetError::Code transferCode(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    using C = NetError::Code;
    switch (error) {
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
        return C::cannotConnectToHost;
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
        return C::cannotFindHost;
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
    case E::TemporaryNetworkFailureError:
        return C::networkConnectionLost;
    case E::NetworkSessionFailedError:
        return C::notConnectedToInternet;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return C::timedOut;
    case E::SslHandshakeFailedError:
        return C::secureConnectionFailed;
    case E::OperationCanceledError:
        return C::cancelled;
    case E::ProtocolUnknownError:
        return C::badURL;
    case E::ProtocolFailure:
    case E::ProtocolInvalidOperationError:
        return C::badServerResponse;
    default:
        return C::unknown;
    }
}

class Transfer final : public HttpWire
{
public:
    Transfer(QNetworkReply* reply, QObject* receiver) : m_reply(reply), m_receiver(receiver) {}

    ~Transfer() override
    {
        if (!m_reply)
            return;
        if (m_receiver)
            m_reply->disconnect(m_receiver);
        m_reply->abort();
        m_reply->deleteLater();
    }

    std::optional<int> status() const override
    {
        const QVariant status =
            m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
        return status.isValid() ? std::optional(status.toInt()) : std::nullopt;
    }

    WireHeaders headers() const override
    {
        WireHeaders out;
        if (m_reply) {
            for (const auto& [name, value] : m_reply->rawHeaderPairs())
                out.append({name, value});
        }
        return out;
    }

    QByteArray readAll() override { return m_reply ? m_reply->readAll() : QByteArray(); }

    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }

    std::optional<QUrl> redirectTarget() const override
    {
        const QVariant target =
            m_reply ? m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute) : QVariant();
        return target.isValid() ? std::optional(target.toUrl()) : std::nullopt;
    }

    Ending ending() const override
    {
        if (!m_reply)
            return {{NetError::Code::unknown, {}}, true};
        const QNetworkReply::NetworkError error = m_reply->error();
        Ending out;
        out.failure = {transferCode(error), m_reply->errorString()};
        out.transportFailed =
            (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError) ||
            error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
        return out;
    }

private:
    QPointer<QNetworkReply> m_reply;
    QPointer<QObject> m_receiver;
};

class Session final : public HttpSession
{
public:
    Session()
    {
        // Redirects are decided per hop by the app.
        m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    std::unique_ptr<HttpWire> send(const HttpWire::Request& wire, QObject* receiver,
                                   HttpWire::Events events) override
    {
        QNetworkRequest request(wire.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (wire.timeout.count() > 0)
            request.setTransferTimeout(static_cast<int>(std::min<qint64>(wire.timeout.count(), INT_MAX)));
        if (wire.keepNothing) {
            request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
            request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
            request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        }
        for (const auto& [name, value] : wire.headers)
            request.setRawHeader(name, value);

        QNetworkReply* reply = m_network.sendCustomRequest(request, wire.method, wire.body);
        if (events.head)
            QObject::connect(reply, &QNetworkReply::metaDataChanged, receiver, std::move(events.head));
        QObject::connect(reply, &QNetworkReply::readyRead, receiver, std::move(events.readyRead));
        QObject::connect(reply, &QNetworkReply::finished, receiver, std::move(events.finished));
        return std::make_unique<Transfer>(reply, receiver);
    }

private:
    QNetworkAccessManager m_network;
};

// The chat sockets' own thread: a socket needs an event loop, and a flood read there (the kernel's
// whole buffer, each frame copied and decoded) never stalls the window. Made on the first socket,
// joined as the application object goes; its sockets are aborted and deleted there first.
class SocketThread
{
public:
    // The parent of every socket's anchor on the thread; main thread only.
    static QObject* root()
    {
        if (!s_thread) {
            s_thread = new QThread;
            s_thread->setObjectName(QStringLiteral("Chat sockets"));
            s_root = new QObject;
            s_root->moveToThread(s_thread);
            s_thread->start();
            qAddPostRoutine(&SocketThread::stop);
        }
        return s_root;
    }

    static bool running() { return s_thread != nullptr; }

private:
    static void stop()
    {
        if (!s_thread)
            return;
        // The sockets go on their own thread, then the thread ends.
        QMetaObject::invokeMethod(
            s_root,
            [root = s_root] {
                delete root;
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        s_thread->wait();
        delete s_thread;
        s_thread = nullptr;
        s_root = nullptr;
    }

    static inline QThread* s_thread = nullptr;
    static inline QObject* s_root = nullptr;
};

// What the owner's side reads back of a socket on the network thread, and the way its reports go
// over. Written on the network thread as the socket reports, read on the owner's.
struct SocketMirror
{
    std::mutex lock;
    QAbstractSocket::SocketState state = QAbstractSocket::UnconnectedState;
    int closeCode = QWebSocketProtocol::CloseCodeNormal;
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    QString errorString;
    // On the owner's thread; null once the wire is gone, so nothing is posted to it any more.
    QObject* inbox = nullptr;
    // Owner's thread only: false once the wire is gone, so that nothing posted before runs.
    bool live = true;
    // Network thread only: what the socket reported in the turn under way, handed over as one as
    // the turn ends, so that the frames of one read reach the owner in one turn, as they were read.
    std::vector<std::function<void()>> turn;

    void take(const QWebSocket& socket)
    {
        std::lock_guard<std::mutex> guard(lock);
        state = socket.state();
        closeCode = static_cast<int>(socket.closeCode());
        error = socket.error();
        errorString = socket.errorString();
    }

    // Posted in the order reported; an inbox deleted meanwhile takes its pending calls with it.
    template <typename Fn> void post(Fn fn)
    {
        std::lock_guard<std::mutex> guard(lock);
        answerLater(inbox, std::move(fn));
    }
};

class WebSocket final : public WebSocketWire
{
public:
    WebSocket(QObject* receiver, Events events)
        : m_mirror(std::make_shared<SocketMirror>()), m_inbox(new QObject), m_anchor(new QObject)
    {
        if (receiver && receiver->thread() != m_inbox->thread())
            m_inbox->moveToThread(receiver->thread());
        m_mirror->inbox = m_inbox;
        QObject* root = SocketThread::root();
        m_anchor->moveToThread(root->thread());
        // The socket is made, read and written on the network thread only; what it reports reaches
        // the receiver a turn later on the receiver's own thread, in order, and only while both the
        // receiver and this wire live.
        call([anchor = m_anchor.data(), root, mirror = m_mirror, receiver = QPointer<QObject>(receiver),
              events = std::move(events)]() mutable {
            anchor->setParent(root);
            auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, anchor);
            socket->setObjectName(QStringLiteral("socket"));
            mirror->take(*socket);
            const auto forward = [anchor, mirror, receiver](std::function<void()> fn) {
                if (mirror->turn.empty()) {
                    QMetaObject::invokeMethod(
                        anchor,
                        [mirror, receiver] {
                            mirror->post([mirror, receiver, reports = std::exchange(mirror->turn, {})] {
                                for (const std::function<void()>& report : reports) {
                                    // A report may end the receiver or the wire.
                                    if (!receiver || !mirror->live)
                                        return;
                                    report();
                                }
                            });
                        },
                        Qt::QueuedConnection);
                }
                mirror->turn.push_back(std::move(fn));
            };
            QObject::connect(socket, &QWebSocket::stateChanged, anchor,
                             [socket, mirror] { mirror->take(*socket); });
            QObject::connect(socket, &QWebSocket::connected, anchor,
                             [socket, mirror, forward, fn = std::move(events.connected)] {
                                 mirror->take(*socket);
                                 forward(fn);
                             });
            QObject::connect(socket, &QWebSocket::disconnected, anchor,
                             [socket, mirror, forward, fn = std::move(events.disconnected)] {
                                 mirror->take(*socket);
                                 forward(fn);
                             });
            QObject::connect(
                socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), anchor,
                [socket, mirror, forward, fn = std::move(events.failed)](QAbstractSocket::SocketError error) {
                    mirror->take(*socket);
                    forward([fn, failure = socketFailure(error, socket->errorString())] { fn(failure); });
                });
            QObject::connect(socket, &QWebSocket::bytesWritten, anchor,
                             [forward, fn = std::move(events.bytesWritten)] { forward(fn); });
            QObject::connect(socket, &QWebSocket::textMessageReceived, anchor,
                             [forward, fn = std::move(events.text)](const QString& text) {
                                 forward([fn, text] { fn(text); });
                             });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, anchor,
                             [forward, fn = std::move(events.binary)](const QByteArray& data) {
                                 forward([fn, data] { fn(data); });
                             });
        });
    }

    ~WebSocket() override
    {
        {
            // Nothing is posted from here on, and what was posted goes with the inbox.
            std::lock_guard<std::mutex> guard(m_mirror->lock);
            m_mirror->inbox = nullptr;
        }
        m_mirror->live = false;
        // Later: the wire may go from inside one of the inbox's own calls.
        m_inbox->deleteLater();
        call([anchor = m_anchor.data()] {
            if (auto* socket = anchor->findChild<QWebSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
                socket->disconnect();
                if (socket->state() != QAbstractSocket::UnconnectedState)
                    socket->abort();
            }
            delete anchor;
        });
    }

    void setMaximumMessageSize(quint64 bytes) override
    {
        onSocket([bytes](QWebSocket& socket) {
            socket.setMaxAllowedIncomingMessageSize(std::min(bytes, QWebSocket::maxIncomingMessageSize()));
            socket.setMaxAllowedIncomingFrameSize(std::min(bytes, QWebSocket::maxIncomingFrameSize()));
        });
    }

    void open(const QUrl& url, const WireHeaders& headers, bool freshTrust) override
    {
        QNetworkRequest request(url);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        onSocket([request, freshTrust](QWebSocket& socket) {
            if (freshTrust)
                socket.setSslConfiguration(QSslConfiguration::defaultConfiguration());
            socket.open(request);
        });
    }

    // The socket takes a message whole or not at all: one that is connected as far as its reports
    // have come takes it; a connection lost meanwhile is reported as it would be after the write.
    qint64 sendText(const QString& text) override
    {
        if (!connected())
            return 0;
        const qint64 size = text.toUtf8().size();
        onSocket([text](QWebSocket& socket) { socket.sendTextMessage(text); });
        return size;
    }

    qint64 sendBinary(const QByteArray& data) override
    {
        if (!connected())
            return 0;
        onSocket([data](QWebSocket& socket) { socket.sendBinaryMessage(data); });
        return data.size();
    }

    void close(int closeCode, const QString& reason) override
    {
        onSocket([closeCode, reason](QWebSocket& socket) {
            socket.close(static_cast<QWebSocketProtocol::CloseCode>(closeCode), reason);
        });
    }

    void abort() override
    {
        onSocket([](QWebSocket& socket) { socket.abort(); });
    }

    bool isUnconnected() const override
    {
        std::lock_guard<std::mutex> guard(m_mirror->lock);
        return m_mirror->state == QAbstractSocket::UnconnectedState;
    }

    int closeCode() const override
    {
        std::lock_guard<std::mutex> guard(m_mirror->lock);
        return m_mirror->closeCode;
    }

    std::optional<WireFailure> failure() const override
    {
        std::lock_guard<std::mutex> guard(m_mirror->lock);
        if (m_mirror->error == QAbstractSocket::UnknownSocketError)
            return std::nullopt;
        return socketFailure(m_mirror->error, m_mirror->errorString);
    }

private:
    bool connected() const
    {
        std::lock_guard<std::mutex> guard(m_mirror->lock);
        return m_mirror->state == QAbstractSocket::ConnectedState;
    }

    // Queued to the network thread in the order called; dropped once that thread has ended.
    template <typename Fn> void call(Fn fn)
    {
        if (m_anchor && SocketThread::running())
            QMetaObject::invokeMethod(m_anchor.data(), std::move(fn), Qt::QueuedConnection);
    }

    template <typename Fn> void onSocket(Fn fn)
    {
        call([anchor = m_anchor.data(), fn = std::move(fn)]() mutable {
            if (auto* socket = anchor->findChild<QWebSocket*>(QString(), Qt::FindDirectChildrenOnly))
                fn(*socket);
        });
    }

    std::shared_ptr<SocketMirror> m_mirror;
    // On the receiver's thread.
    QObject* m_inbox;
    // On the network thread, the socket's parent; read here only to post to it, and gone only by the
    // last call this wire posts or as the thread ends.
    QPointer<QObject> m_anchor;
};

class Tls final : public TlsWire
{
public:
    Tls(QObject* receiver, Events events) : m_socket(new QSslSocket)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        m_socket->setSslConfiguration(config);
        QObject::connect(m_socket, &QSslSocket::encrypted, receiver, std::move(events.encrypted));
        QObject::connect(m_socket, &QSslSocket::errorOccurred, receiver,
                         [this, failed = std::move(events.failed)](QAbstractSocket::SocketError error) {
                             failed(socketFailure(error, m_socket ? m_socket->errorString() : QString()));
                         });
        QObject::connect(m_socket, &QSslSocket::disconnected, receiver, std::move(events.disconnected));
        QObject::connect(m_socket, &QSslSocket::readyRead, receiver, std::move(events.readyRead));
    }

    ~Tls() override
    {
        if (!m_socket)
            return;
        m_socket->disconnect();
        m_socket->abort();
        // Later: the owner may be inside one of the socket's signals.
        m_socket->deleteLater();
    }

    void connectTo(const QString& host, quint16 port) override
    {
        // The peer is checked for this name; certificate errors are never ignored: the handshake
        // fails and errorOccurred says so.
        m_socket->setPeerVerifyName(host);
        m_socket->connectToHostEncrypted(host, port);
    }

    void silence() override
    {
        if (m_socket)
            m_socket->disconnect();
    }

    void abort() override
    {
        if (m_socket)
            m_socket->abort();
    }

    qint64 write(const QByteArray& data) override { return m_socket ? m_socket->write(data) : -1; }
    qint64 bytesAvailable() const override { return m_socket ? m_socket->bytesAvailable() : 0; }
    QByteArray read(qint64 maximum) override { return m_socket ? m_socket->read(maximum) : QByteArray(); }

    WireFailure failure() const override
    {
        if (!m_socket)
            return {NetError::Code::unknown, {}};
        return socketFailure(m_socket->error(), m_socket->errorString());
    }

private:
    QPointer<QSslSocket> m_socket;
};

class Wire final : public NetworkWire
{
public:
    std::unique_ptr<HttpSession> makeHttpSession() override { return std::make_unique<Session>(); }

    std::unique_ptr<WebSocketWire> makeWebSocket(QObject* receiver, WebSocketWire::Events events) override
    {
        return std::make_unique<WebSocket>(receiver, std::move(events));
    }

    std::unique_ptr<TlsWire> makeTls(QObject* receiver, TlsWire::Events events) override
    {
        return std::make_unique<Tls>(receiver, std::move(events));
    }

    QList<QByteArray> certificatesIn(const QString& path) override
    {
        QList<QByteArray> out;
        for (const QSslCertificate& c :
             QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString)) {
            if (!c.isNull())
                out.append(c.toDer());
        }
        return out;
    }

    int trust(const QList<QByteArray>& certificates) override
    {
        if (certificates.isEmpty())
            return 0;
        // Naming any authority ends Qt's loading of the system's on demand, so the system's are
        // named too: the additions add to the store, they never replace it.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> all = config.caCertificates();
        QSet<QByteArray> known;
        for (const QSslCertificate& c : std::as_const(all))
            known.insert(c.digest(QCryptographicHash::Sha256));
        int added = 0;
        const auto add = [&](const QSslCertificate& c, bool count) {
            const QByteArray digest = c.digest(QCryptographicHash::Sha256);
            if (c.isNull() || known.contains(digest))
                return;
            known.insert(digest);
            all.append(c);
            if (count)
                ++added;
        };
        for (const QSslCertificate& c : QSslConfiguration::systemCaCertificates())
            add(c, false);
        for (const QByteArray& der : certificates)
            add(QSslCertificate(der, QSsl::Der), true);
        config.setCaCertificates(all);
        QSslConfiguration::setDefaultConfiguration(config);
        return added;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT NetworkWire* dunmere_make_network_wire()
{
    return new Wire;
}

// The type checks what the app resolves.
static_assert(std::is_same_v<decltype(&dunmere_make_network_wire), MakeNetworkWire>);
