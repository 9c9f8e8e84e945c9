#pragma once

#include "platform/NetError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;

// Qt's network library behind HttpClient, PlainSocket, SslTlsConnection and TrustStore. It lives
// in a module of its own (dunmere_network), loaded after the first frame or by the first request,
// whichever comes first: linked into the app, Qt's network and WebSocket libraries and what they
// need (Kerberos, the proxy resolver) would be mapped and relocated before main() on every start,
// though nothing there goes on the network. The module holds nothing of the app's own code: it
// only drives Qt's objects and reports what they say through the callbacks below, on the thread
// that made them, from their own signals. Everything the app decides (redirects, time-outs,
// errors, retries) stays on this side.

using WireHeaders = QList<QPair<QByteArray, QByteArray>>;

// Why a transfer or a socket failed, in the app's terms.
struct WireFailure
{
    NetError::Code code = NetError::Code::unknown;
    // The network library's own sentence (it names a certificate problem, for one; nothing secret).
    QString detail;
    // The peer closed its side, which a byte stream reads as its end rather than a failure.
    bool remoteClosed = false;

    // The error the app reports. The library's sentence stands in for the standard one where the
    // code says little (unknown), and for a failed TLS set-up when tls (it names the certificate
    // problem).
    NetError toError(bool tls) const;
};

// One hop of an HTTP request on the wire. Destroying it stops the transfer and reports nothing more.
class HttpWire
{
public:
    struct Request
    {
        QUrl url;
        QByteArray method;
        QByteArray body;
        WireHeaders headers;
        // Idle time before the transfer fails; zero or less: none.
        std::chrono::milliseconds timeout{0};
        // Neither cookies nor the cache keep anything of this request.
        bool keepNothing = false;
    };
    // Run directly from the transfer's signals: head when the status line and header fields are
    // in (only when set), readyRead when body bytes wait, finished once at the end.
    struct Events
    {
        std::function<void()> head;
        std::function<void()> readyRead;
        std::function<void()> finished;
    };

    virtual ~HttpWire() = default;

    // The status of the answer, once its status line arrived.
    virtual std::optional<int> status() const = 0;
    virtual WireHeaders headers() const = 0;
    virtual QByteArray readAll() = 0;
    // Stops the transfer; finished follows.
    virtual void abort() = 0;
    // Where a redirect answer points, as the server wrote it.
    virtual std::optional<QUrl> redirectTarget() const = 0;
    // How the transfer ended: failure as the library reports it (unknown when it reports none),
    // and whether the connection itself failed (before or after the status line), as opposed to
    // the library restating a 4xx or 5xx status as an error or reporting nothing.
    struct Ending
    {
        WireFailure failure;
        bool transportFailed = false;
    };
    virtual Ending ending() const = 0;
};

// Carries HTTP transfers over one connection pool.
class HttpSession
{
public:
    virtual ~HttpSession() = default;
    // Starts one hop. Redirects are never followed here. Events reach receiver's thread while it
    // lives.
    virtual std::unique_ptr<HttpWire> send(const HttpWire::Request& request, QObject* receiver,
                                           HttpWire::Events events) = 0;
};

// A WebSocket client connection. Its events are posted to receiver's event loop (never run inside
// a call on the wire) and dropped with receiver; destroying the wire aborts the connection and
// reports nothing more.
class WebSocketWire
{
public:
    struct Events
    {
        std::function<void()> connected;
        std::function<void()> disconnected;
        std::function<void(const WireFailure&)> failed;
        std::function<void(const QString&)> text;
        std::function<void(const QByteArray&)> binary;
        // Run directly: the first bytes of the handshake are on the wire.
        std::function<void()> bytesWritten;
    };

    virtual ~WebSocketWire() = default;

    // The largest message and frame taken from the peer, within the library's own limits.
    virtual void setMaximumMessageSize(quint64 bytes) = 0;
    // Opens the handshake with the header fields. freshTrust: take the trusted authorities as they
    // are now rather than as they were when the wire was made.
    virtual void open(const QUrl& url, const WireHeaders& headers, bool freshTrust) = 0;
    // How many bytes went out; fewer than the message's means it did not.
    virtual qint64 sendText(const QString& text) = 0;
    virtual qint64 sendBinary(const QByteArray& data) = 0;
    virtual void close(int closeCode, const QString& reason) = 0;
    virtual void abort() = 0;
    virtual bool isUnconnected() const = 0;
    virtual int closeCode() const = 0;
    // The last failure, or nothing when none was reported.
    virtual std::optional<WireFailure> failure() const = 0;
};

// A TLS client byte stream, the server's certificate checked against the trusted authorities and
// the host name, TLS 1.2 or later. Events run directly from the socket's signals. Destroying the
// wire aborts it; the socket itself goes later, as the owner may be inside one of its signals.
class TlsWire
{
public:
    struct Events
    {
        std::function<void()> encrypted;
        std::function<void()> disconnected;
        std::function<void()> readyRead;
        std::function<void(const WireFailure&)> failed;
    };

    virtual ~TlsWire() = default;

    virtual void connectTo(const QString& host, quint16 port) = 0;
    // No event is run any more.
    virtual void silence() = 0;
    virtual void abort() = 0;
    // How many bytes were taken; fewer than asked means failure() says why.
    virtual qint64 write(const QByteArray& data) = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maximum) = 0;
    virtual WireFailure failure() const = 0;
};

// The module's side as a whole; every function may be called from the main thread, the
// certificate ones from any thread.
class NetworkWire
{
public:
    virtual ~NetworkWire() = default;

    virtual std::unique_ptr<HttpSession> makeHttpSession() = 0;
    virtual std::unique_ptr<WebSocketWire> makeWebSocket(QObject* receiver, WebSocketWire::Events events) = 0;
    // A TLS stream that starts connecting with TlsWire::connectTo.
    virtual std::unique_ptr<TlsWire> makeTls(QObject* receiver, TlsWire::Events events) = 0;

    // The certificates of a PEM file, each in DER; those that do not read as one are left out.
    virtual QList<QByteArray> certificatesIn(const QString& path) = 0;
    // Adds certificates (DER) to the process's default TLS configuration beside the system's
    // authorities. Returns how many were not there yet.
    virtual int trust(const QList<QByteArray>& certificates) = 0;

    // The loaded module's side, or nothing (with one warning) when it cannot be loaded. Loads it on
    // the first call; any thread.
    static NetworkWire* loaded();
    // The error of a request or socket that could not be made because the module did not load.
    static NetError missing();

    // Holds back every request, socket and TLS stream that would load the module until the caller
    // of until calls the release it is given; the release loads the module and lets them go, in
    // the order they came. The app holds them until its first frame is on screen. Main thread only.
    static void holdUntil(const std::function<void(std::function<void()> release)>& until);
    // Runs work at once when the module may be loaded now, else when the hold ends, and only while
    // context lives. Main thread only.
    static void whenReady(QObject* context, std::function<void()> work);
};

// The module's one entry point; what it returns lives as long as the process.
extern "C" using MakeNetworkWire = NetworkWire * (*)();
inline constexpr char kMakeNetworkWire[] = "dunmere_make_network_wire";
