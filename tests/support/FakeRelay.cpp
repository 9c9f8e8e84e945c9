/*
 * Sits between an app under test and a fake home base and carries HTTP requests and WebSockets
 * under /b/ across. A target is split into a relay id and a rest; the rest /~e2e takes the sealed
 * path, which needs a key from setKey() first, and other paths are forwarded in plain. A socket
 * with a valid target gets a Pipe, which ties the app's end to the home base's and holds the key
 * and frame counters of that connection. fromApp() opens sealed frames going up, toApp() seals
 * those going down, and the fault switches alter what the app receives.
 */
#include "support/FakeRelay.h"

#include "platform/Crypto.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QWebSocket>

// The fake speaks the sealed protocol with Crypto directly, written out here on its own, so that
// a mistake in the app's sealing code is not mirrored by the peer it is tested against.

namespace {

// "/b/<relayId>/<rest>" of a request target.
struct Target
{
    QString relayId;
    QByteArray rest;
};

// The id ends at the first slash or question mark, and the rest keeps that character. For
// "/b/r1?x=1" there is no slash after the id, so the id is "r1" and the rest "?x=1" becomes
// "/?x=1"; a bare "/b/r1" gives "/". The rest therefore starts with a slash in every case, which
// the comparisons with "/~e2e" rely on.
std::optional<Target> splitTarget(const QByteArray& target)
{
    if (!target.startsWith("/b/"))
        return std::nullopt;
    const QByteArray after = target.mid(3);
    qsizetype end = after.indexOf('/');
    const qsizetype query = after.indexOf('?');
    if (end < 0 || (query >= 0 && query < end))
        end = query;
    const QByteArray id = end < 0 ? after : after.left(end);
    QByteArray rest = end < 0 ? QByteArray() : after.mid(end);
    if (rest.isEmpty() || rest.startsWith('?'))
        rest.prepend('/');
    return Target{QString::fromLatin1(id), rest};
}

// These headers belong to a single connection or message, so copying them onto the next hop could
// contradict what that hop writes for itself. The check is used in both directions.
bool isHopByHop(const QByteArray& name)
{
    for (const char* h : {"Host", "Connection", "Content-Length", "Transfer-Encoding", "Upgrade",
                          "Sec-WebSocket-Key", "Sec-WebSocket-Version", "Accept-Encoding"}) {
        if (name.compare(h, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A sealing failure comes back as an empty array, which the callers send on as an empty body or
// frame.
QByteArray seal(const QByteArray& key, const QByteArray& plaintext, const QString& aad)
{
    return Crypto::seal(key, plaintext, aad.toUtf8()).value_or(QByteArray());
}

std::optional<QByteArray> open(const QByteArray& key, const QByteArray& combined, const QString& aad)
{
    return Crypto::open(key, combined, aad.toUtf8());
}

// The tag is authenticated with the frame but not sent, so both ends must build the same string.
// With n "abc", the first frame from the app has the tag "tv-e2e1 up abc 0". Direction, connection
// and position are all bound in, so a frame moved to another place does not open.
QString frameTag(const char* direction, const QString& n, quint64 seq)
{
    return QStringLiteral("tv-e2e1 ") + QLatin1StringView(direction) + u' ' + n + u' ' + QString::number(seq);
}

} // namespace

struct FakeRelay::Pipe
{
    // Empty for a forwarding pipe; toApp() uses that to decide between plain and sealed frames.
    QByteArray key;
    QPointer<QWebSocket> app;
    QPointer<QWebSocket> home;
    // On a sealed pipe this turns true once the open frame has been accepted; a forwarding pipe
    // has it set from the start.
    bool opened = false;
    QString n;
    // Sequence numbers of the next frame in each direction, both starting at 0. The open frame has
    // a tag of its own and does not count.
    quint64 up = 0;
    quint64 down = 0;
    QList<QByteArray> toHome;    // plaintext waiting for the home base's socket to open
    std::optional<QString> held; // a sealed frame held back to be sent out of order
};

FakeRelay::FakeRelay(FakeHomeBase& home, QObject* parent) : FakeRelay(home, nullptr, parent) {}

FakeRelay::FakeRelay(FakeHomeBase& home, const TestCertificate* certificate, QObject* parent)
    : QObject(parent), m_home(home), m_server(FakeHomeBase::Transport::tls, certificate)
{
    m_server.handle("*", "/b/*", [this](const FakeRequest& r, FakeHomeBase::Responder respond) {
        serveRequest(r, std::move(respond));
    });
    m_server.handleSocket(
        "/b/*", [this](QWebSocket* ws, const FakeRequest& handshake) { serveSocket(ws, handshake); });
}

FakeRelay::~FakeRelay()
{
    // Quietly: neither end may call back into a relay that is going away.
    for (const auto& pipe : m_pipes) {
        if (pipe->app)
            pipe->app->disconnect(this);
        if (pipe->home) {
            pipe->home->disconnect(this);
            pipe->home->abort();
        }
    }
}

QUrl FakeRelay::url(const QString& relayId, const QByteArray& inner) const
{
    return m_server.url("/b/" + relayId.toLatin1() + inner);
}

QUrl FakeRelay::wsUrl(const QString& relayId, const QByteArray& inner) const
{
    return m_server.wsUrl("/b/" + relayId.toLatin1() + inner);
}

void FakeRelay::setKey(const QString& relayId, const QByteArray& key)
{
    m_keys.insert(relayId, key);
}

void FakeRelay::serveRequest(const FakeRequest& request, FakeHomeBase::Responder respond)
{
    // Checked before the target is parsed, so a preset status wins over each other answer, the
    // sealed endpoint included, and nothing reaches the home base.
    if (m_relayStatus)
        return respond(FakeReply::withStatus(*m_relayStatus, "relay: home base offline"));
    const std::optional<Target> target = splitTarget(request.target);
    if (!target)
        return respond(FakeReply::withStatus(404, "relay: no such path"));
    if (target->rest == "/~e2e" || target->rest.startsWith("/~e2e?")) {
        if (!m_keys.contains(target->relayId) || request.method != "POST")
            return respond(FakeReply::withStatus(404, "relay: no sealed endpoint"));
        return serveSealedRequest(target->relayId, request, std::move(respond));
    }

    // Forwarding: what the app sent goes to the home base unchanged.
    HttpRequest forward;
    forward.method = request.method;
    forward.url = m_home.url(target->rest);
    for (const auto& [name, value] : request.headers.fields()) {
        if (!isHopByHop(name))
            forward.headers.add(name, value);
    }
    forward.body = request.body;
    m_client.send(forward, this, [respond](const HttpResult& result) {
        if (!result.ok())
            return respond(FakeReply::withStatus(502, "relay: home base unreachable"));
        FakeReply reply;
        reply.status = result.value().status;
        for (const auto& [name, value] : result.value().headers.fields()) {
            if (!isHopByHop(name))
                reply.headers.add(name, value);
        }
        reply.body = result.value().body;
        respond(reply);
    });
}

void FakeRelay::serveSealedRequest(const QString& relayId, const FakeRequest& request,
                                   FakeHomeBase::Responder respond)
{
    const QByteArray key = m_keys.value(relayId);
    const std::optional<QByteArray> plain = open(key, request.body, QStringLiteral("tv-e2e1 req"));
    const QJsonObject envelope = plain ? QJsonDocument::fromJson(*plain).object() : QJsonObject();
    // One test covers three failures: the body did not open, the plaintext was no JSON object, or
    // the object was empty.
    if (envelope.isEmpty())
        return respond(FakeReply::withStatus(400, "home base: envelope does not open"));
    m_envelopes.append(envelope);

    HttpRequest forward;
    forward.method = envelope.value(QLatin1StringView("method")).toString().toLatin1();
    forward.url = m_home.url(envelope.value(QLatin1StringView("path")).toString().toLatin1());
    const QJsonObject headers = envelope.value(QLatin1StringView("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        forward.headers.add(it.key().toUtf8(), it.value().toString().toUtf8());
    forward.body = QByteArray::fromBase64(envelope.value(QLatin1StringView("body")).toString().toLatin1());
    const QString n = envelope.value(QLatin1StringView("n")).toString();

    // The key and n are captured by value, so the answer is sealed for this request even if
    // setKey() is called meanwhile. The answer fault is read only when the home base has replied,
    // so a test must leave it set until then.
    m_client.send(forward, this, [this, respond, key, n](const HttpResult& result) {
        if (!result.ok())
            return respond(FakeReply::withStatus(504, "relay: home base did not answer"));
        const HttpResponse& home = result.value();
        if (m_answerFault == AnswerFault::unsealedSuccess)
            return respond(
                FakeReply::ok(home.body, home.headers.value("Content-Type").value_or("text/plain")));

        QJsonObject headers;
        for (const auto& [name, value] : home.headers.fields()) {
            if (!isHopByHop(name))
                headers.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        }
        QJsonObject answer{{QStringLiteral("status"), home.status},
                           {QStringLiteral("headers"), headers},
                           {QStringLiteral("body"), QString::fromLatin1(home.body.toBase64())}};
        // Binding the answer to the request's own n keeps an answer to one request from opening as
        // the answer to another.
        QString tag = QStringLiteral("tv-e2e1 res ") + n;
        QByteArray sealingKey = key;
        QByteArray plaintext;
        switch (m_answerFault) {
        case AnswerFault::wrongRequestId:
            tag = QStringLiteral("tv-e2e1 res AAAAAAAAAAAAAAAAAAAAAAAA");
            break;
        case AnswerFault::wrongKey:
            sealingKey = QByteArray(32, '\x42');
            break;
        case AnswerFault::notJson:
            plaintext = "not json";
            break;
        case AnswerFault::noStatus:
            answer.remove(QStringLiteral("status"));
            break;
        case AnswerFault::bodyNotBase64:
            answer.insert(QStringLiteral("body"), QStringLiteral("%%% not base64 %%%"));
            break;
        default:
            break;
        }
        // Only the notJson case fills the plaintext itself. The other cases serialise the answer
        // here, after the switch, so that a removed status or replaced body takes effect.
        if (plaintext.isEmpty())
            plaintext = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        respond(FakeReply::ok(seal(sealingKey, plaintext, tag), "application/octet-stream"));
    });
}

void FakeRelay::serveSocket(QWebSocket* app, const FakeRequest& handshake)
{
    const std::optional<Target> target = splitTarget(handshake.target);
    if (!target) {
        app->close(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    // Shared because the signal handlers below capture it, and either socket may go away before
    // the other.
    auto pipe = std::make_shared<Pipe>();
    pipe->app = app;
    m_pipes.append(pipe);

    // No home base socket is made yet on this path: its path and authorization arrive inside the
    // sealed open frame, so fromApp() connects later.
    if (target->rest == "/~e2e") {
        if (!m_keys.contains(target->relayId)) {
            app->close(QWebSocketProtocol::CloseCodePolicyViolated);
            return;
        }
        pipe->key = m_keys.value(target->relayId);
        connect(app, &QWebSocket::textMessageReceived, this,
                [this, pipe](const QString& text) { fromApp(pipe, text.toLatin1()); });
        // Sealed frames travel as base64 text, so a binary message counts as a frame that failed
        // to open.
        connect(app, &QWebSocket::binaryMessageReceived, this, [this, pipe](const QByteArray&) {
            ++m_failedFrames;
            pipe->app->close(QWebSocketProtocol::CloseCodePolicyViolated);
        });
    } else {
        // Forwarding: frames pass both ways untouched.
        pipe->opened = true;
        QWebSocket* home = connectHome(pipe, target->rest, handshake.header("Authorization"));
        // The home socket is the context object, so this handler ends with it. Text that arrives
        // while that socket is still connecting is queued, since it cannot be sent yet.
        connect(app, &QWebSocket::textMessageReceived, home, [pipe](const QString& text) {
            if (pipe->home && pipe->home->state() == QAbstractSocket::ConnectedState)
                pipe->home->sendTextMessage(text);
            else
                pipe->toHome.append(text.toUtf8());
        });
    }
    connect(app, &QWebSocket::disconnected, this, [pipe] {
        if (!pipe->home)
            return;
        // The home base may already hold its end while ours still waits for the handshake answer.
        if (pipe->home->state() == QAbstractSocket::ConnectedState)
            pipe->home->close();
        else
            pipe->home->abort();
    });
}

QWebSocket* FakeRelay::connectHome(const std::shared_ptr<Pipe>& pipe, const QByteArray& path,
                                   const std::optional<QByteArray>& authorization)
{
    auto* home = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    pipe->home = home;
    // The queue is emptied as it is taken, so each waiting frame is sent once, in the order the
    // app sent it.
    connect(home, &QWebSocket::connected, this, [pipe] {
        for (const QByteArray& text : std::exchange(pipe->toHome, {}))
            pipe->home->sendTextMessage(QString::fromUtf8(text));
    });
    connect(home, &QWebSocket::textMessageReceived, this,
            [this, pipe](const QString& text) { toApp(pipe, text.toUtf8()); });
    connect(home, &QWebSocket::binaryMessageReceived, this,
            [this, pipe](const QByteArray& data) { toApp(pipe, data); });
    // Passes the home base's close code on, so the app sees why the connection ended. The state
    // check stops a close that the app began from being sent back to it.
    connect(home, &QWebSocket::disconnected, this, [pipe] {
        if (pipe->app && pipe->app->state() == QAbstractSocket::ConnectedState) {
            const auto code = pipe->home ? pipe->home->closeCode() : QWebSocketProtocol::CloseCodeNormal;
            pipe->app->close(code);
        }
    });
    QNetworkRequest request(m_home.wsUrl(path));
    if (authorization)
        request.setRawHeader("Authorization", *authorization);
    home->open(request);
    return home;
}

// The first frame must be the open frame; it supplies n, the path and the headers, and only then
// is the home base connected. Later frames are opened with the tag for the number expected next.
// If two frames have been accepted, up is 2, and a repeat of frame 1 or an early frame 3 fails,
// which closes the socket.
void FakeRelay::fromApp(const std::shared_ptr<Pipe>& pipe, const QByteArray& frame)
{
    const QByteArray combined = QByteArray::fromBase64(frame);
    if (!pipe->opened) {
        const std::optional<QByteArray> plain = open(pipe->key, combined, QStringLiteral("tv-e2e1 open"));
        const QJsonObject openFrame = plain ? QJsonDocument::fromJson(*plain).object() : QJsonObject();
        if (openFrame.isEmpty()) {
            ++m_failedFrames;
            pipe->app->close(QWebSocketProtocol::CloseCodePolicyViolated);
            return;
        }
        m_openFrames.append(openFrame);
        pipe->opened = true;
        pipe->n = openFrame.value(QLatin1StringView("n")).toString();
        const QJsonObject headers = openFrame.value(QLatin1StringView("headers")).toObject();
        std::optional<QByteArray> authorization;
        if (headers.contains(QLatin1StringView("Authorization")))
            authorization = headers.value(QLatin1StringView("Authorization")).toString().toUtf8();
        connectHome(pipe, openFrame.value(QLatin1StringView("path")).toString().toLatin1(), authorization);
        return;
    }
    const std::optional<QByteArray> plain = open(pipe->key, combined, frameTag("up", pipe->n, pipe->up));
    if (!plain) {
        ++m_failedFrames;
        pipe->app->close(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    // Counts only frames that opened, so the number stays in step with the app's.
    ++pipe->up;
    // The app may send frames right after its open frame, before the home base has accepted the
    // socket; they wait in toHome.
    if (pipe->home && pipe->home->state() == QAbstractSocket::ConnectedState)
        pipe->home->sendTextMessage(QString::fromUtf8(*plain));
    else
        pipe->toHome.append(*plain);
}

void FakeRelay::toApp(const std::shared_ptr<Pipe>& pipe, const QByteArray& plaintext)
{
    if (!pipe->app)
        return;
    if (pipe->key.isEmpty()) {
        pipe->app->sendTextMessage(QString::fromUtf8(plaintext));
        return;
    }
    // The number is used up at sealing, even when the frame is then held back. With reordering on
    // and down at 5, this frame is sealed as 5 and held; the next is sealed as 6 and sent first,
    // and 5 follows it.
    const QString frame =
        QString::fromLatin1(seal(pipe->key, plaintext, frameTag("down", pipe->n, pipe->down++)).toBase64());
    if (m_reorderNext) {
        m_reorderNext = false;
        pipe->held = frame;
        return;
    }
    pipe->app->sendTextMessage(frame);
    // The very same text goes out twice with one sequence number, so the copy has a tag the app
    // has already used up.
    if (m_replayNext) {
        m_replayNext = false;
        pipe->app->sendTextMessage(frame);
    }
    // Reached only when a later frame has just been sent, so a held frame stays back until there
    // is one.
    if (pipe->held)
        pipe->app->sendTextMessage(*std::exchange(pipe->held, std::nullopt));
}

// Goes to the newest pipe and past toApp(), so no sequence number is used and the replay and
// reorder switches stay armed.
void FakeRelay::sendRawDown(const QString& text)
{
    if (!m_pipes.isEmpty() && m_pipes.last()->app)
        m_pipes.last()->app->sendTextMessage(text);
}

void FakeRelay::sendBinaryDown(const QByteArray& data)
{
    if (!m_pipes.isEmpty() && m_pipes.last()->app)
        m_pipes.last()->app->sendBinaryMessage(data);
}

// Passes through toApp(), so armed faults apply to this frame too; on a forwarding pipe it goes
// out as plain text.
void FakeRelay::sendSealedDown(const QString& text)
{
    if (!m_pipes.isEmpty())
        toApp(m_pipes.last(), text.toUtf8());
}

void FakeRelay::sendForgedDown(const QString& text)
{
    if (m_pipes.isEmpty() || !m_pipes.last()->app)
        return;
    const std::shared_ptr<Pipe>& pipe = m_pipes.last();
    // The counter is read but not advanced, so the next genuine frame carries the same number and
    // still fits the app's count. The key is then the only thing wrong with the forged frame.
    const QByteArray forged =
        seal(QByteArray(32, '\x66'), text.toUtf8(), frameTag("down", pipe->n, pipe->down));
    pipe->app->sendTextMessage(QString::fromLatin1(forged.toBase64()));
}
