#include "core/SealedSocket.h"

#include "core/Json.h"
#include "core/RelaySealing.h"
#include "platform/AnswerLater.h"
#include "platform/NetLog.h"
#include "platform/PlainSocket.h"
#include "platform/Scheduler.h"

#include <QJsonObject>

namespace {

QString tag(const char* direction, const QString& n, quint64 seq)
{
    return QStringLiteral("tv-e2e1 %1 %2 %3").arg(QLatin1StringView(direction), n, QString::number(seq));
}

} // namespace

std::unique_ptr<SealedSocket> SealedSocket::create(const HttpRequest& request, const QString& relayId,
                                                   const QString& innerPath, const QByteArray& key)
{
    const std::optional<QString> n = randomNonceId();
    if (!n)
        return nullptr;
    const std::optional<QUrl> endpoint = sealedEndpoint(request.url, relayId);
    if (!endpoint)
        return nullptr;

    QJsonObject headers;
    if (const std::optional<QByteArray> auth = request.effectiveHeaders().value("Authorization"))
        headers.insert(QStringLiteral("Authorization"), QString::fromUtf8(*auth));
    const QJsonObject open{
        {QStringLiteral("v"), 1},
        {QStringLiteral("n"), *n},
        {QStringLiteral("ts"), Scheduler::shared().nowMs()},
        {QStringLiteral("path"), innerPath},
        {QStringLiteral("headers"), headers},
    };
    const NetResult<QByteArray> sealed = e2eSeal(Json::compact(open), key, QStringLiteral("tv-e2e1 open"));
    if (!sealed.ok())
        return nullptr;

    // The inner request carries nothing of the owner's but its time-out: the token travels only
    // inside the open frame.
    HttpRequest inner;
    inner.url = *endpoint;
    inner.timeout = request.timeout;
    auto* innerSocket = new PlainSocket(inner);
    return std::unique_ptr<SealedSocket>(
        new SealedSocket(innerSocket, key, *n, QString::fromLatin1(sealed.value().toBase64())));
}

NetResult<QString> SealedSocket::sealFrame(QByteArrayView plaintext, const QByteArray& key,
                                           const char* direction, const QString& n, quint64 seq)
{
    const NetResult<QByteArray> sealed = e2eSeal(plaintext, key, tag(direction, n, seq));
    if (!sealed.ok())
        return sealed.error();
    return QString::fromLatin1(sealed.value().toBase64());
}

std::optional<QByteArray> SealedSocket::decodeFrame(const WebSocketMessage& frame)
{
    if (frame.kind != WebSocketMessage::Kind::text)
        return std::nullopt;
    return standardBase64Decoded(frame.text.toLatin1());
}

NetResult<QByteArray> SealedSocket::openFrame(const QByteArray& combined, const QByteArray& key,
                                              const char* direction, const QString& n, quint64 seq)
{
    return e2eOpen(combined, key, tag(direction, n, seq));
}

SealedSocket::SealedSocket(TVSocket* inner, QByteArray key, QString n, QString openFrame)
    : m_inner(inner), m_key(std::move(key)), m_n(std::move(n)), m_openFrame(std::move(openFrame))
{
    m_inner->setParent(this);
    connect(m_inner, &TVSocket::opened, this, &TVSocket::opened);
    connect(m_inner, &TVSocket::messageReceived, this, &SealedSocket::openFrameOf);
    connect(m_inner, &TVSocket::closed, this, &SealedSocket::innerClosed);
}

SealedSocket::~SealedSocket() = default;

QUrl SealedSocket::endpoint() const
{
    const auto* plain = qobject_cast<const PlainSocket*>(m_inner);
    return plain ? plain->url() : QUrl();
}

void SealedSocket::setMaximumMessageSize(qint64 bytes)
{
    // The limit applies to the sealed frame's base64 text, as it crosses the wire.
    m_inner->setMaximumMessageSize(bytes);
}

void SealedSocket::resume()
{
    if (m_inner->state() != State::suspended)
        return;
    m_inner->resume();
    // Always the first frame on the connection; a failure shows at the next receive.
    m_inner->send(WebSocketMessage::fromText(m_openFrame), nullptr, nullptr);
}

void SealedSocket::send(const WebSocketMessage& message, QObject* context, SendCallback callback)
{
    const QByteArray bytes = message.bytes();
    std::lock_guard guard(m_lock);
    NetResult<QString> sealed = sealFrame(bytes, m_key, "up", m_n, m_up);
    if (!sealed.ok()) {
        if (callback)
            answerLater(context, [callback, e = NetError::make(NetError::Code::unknown)] { callback(e); });
        return;
    }
    ++m_up;
    m_inner->send(WebSocketMessage::fromText(std::move(sealed.value())), context, std::move(callback));
}

void SealedSocket::openFrameOf(const WebSocketMessage& frame)
{
    const std::optional<QByteArray> combined = decodeFrame(frame);
    if (!combined) {
        // Not one of ours, but nothing was lost either: the connection stays and no number is used.
        qCInfo(lcNet) << "sealed socket refused a frame that is not sealed text";
        return;
    }

    quint64 seq = 0;
    {
        std::lock_guard guard(m_lock);
        seq = m_down++;
    }
    const NetResult<QByteArray> plain = openFrame(*combined, m_key, "down", m_n, seq);
    if (!plain.ok()) {
        // Altered, replayed, reordered, missing or forged: the stream can no longer be trusted.
        qCWarning(lcNet) << "sealed socket refused frame" << seq
                         << "that did not open, closing the connection";
        m_failure = plain.error();
        m_inner->cancel(WebSocketCloseCode::policyViolation);
        return;
    }
    Q_EMIT messageReceived(WebSocketMessage::fromText(QString::fromUtf8(plain.value())));
}

void SealedSocket::innerClosed(const NetError& error)
{
    Q_EMIT closed(m_failure.value_or(error));
}

void SealedSocket::cancel(int closeCode, const QByteArray& reason)
{
    m_inner->cancel(closeCode, reason);
}

TVSocket::State SealedSocket::state() const
{
    return m_inner->state();
}

std::optional<int> SealedSocket::closeCode() const
{
    return m_inner->closeCode();
}
