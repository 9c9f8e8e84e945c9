#pragma once

#include "platform/HttpClient.h"
#include "platform/TVSocket.h"

#include <memory>
#include <mutex>

// A TVSocket to a home base behind the relay whose frames travel sealed: a WebSocket to the
// relay's sealed endpoint that starts with a sealed open frame (naming the stream's path and
// carrying the token), then seals every frame it sends and opens every frame it receives under a
// per-connection id and per-direction sequence numbers, so a frame the relay drops, repeats,
// reorders or forges fails to open. Made only by makeSocket().
class SealedSocket final : public TVSocket
{
    Q_OBJECT
public:
    // Nothing when the endpoint cannot be formed or the open frame cannot be made (including a
    // failing random generator).
    static std::unique_ptr<SealedSocket> create(const HttpRequest& request, const QString& relayId,
                                                const QString& innerPath, const QByteArray& key);
    ~SealedSocket() override;

    void setMaximumMessageSize(qint64 bytes) override;
    void resume() override;
    void send(const WebSocketMessage& message, QObject* context, SendCallback callback) override;
    void cancel(int closeCode, const QByteArray& reason = {}) override;
    State state() const override;
    std::optional<int> closeCode() const override;

    // One frame of connection n: plaintext sealed under the tag "tv-e2e1 <direction> <n> <seq>"
    // as base64 text, and back. Opening fails with cannotDecodeContentData for text that is not
    // standard base64, and with the opening error for a frame that does not open.
    static NetResult<QString> sealFrame(QByteArrayView plaintext, const QByteArray& key,
                                        const char* direction, const QString& n, quint64 seq);
    static std::optional<QByteArray> decodeFrame(const WebSocketMessage& frame);
    static NetResult<QByteArray> openFrame(const QByteArray& combined, const QByteArray& key,
                                           const char* direction, const QString& n, quint64 seq);

    // The connection id, and the address the inner socket talks to.
    QString connectionId() const { return m_n; }
    QUrl endpoint() const;

private:
    SealedSocket(TVSocket* inner, QByteArray key, QString n, QString openFrame);

    void openFrameOf(const WebSocketMessage& frame);
    void innerClosed(const NetError& error);

    TVSocket* m_inner;
    const QByteArray m_key;
    const QString m_n;
    const QString m_openFrame;
    // Why this end closed the connection (a frame that did not open), which closed() reports.
    std::optional<NetError> m_failure;
    // Guards the two counters; sealing and handing a frame on happen under it, so sequence
    // numbers follow the order in which frames leave.
    std::mutex m_lock;
    quint64 m_up = 0;
    quint64 m_down = 0;
};
