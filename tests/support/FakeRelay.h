#pragma once

#include "platform/HttpClient.h"
#include "support/FakeHomeBase.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <memory>
#include <optional>

class QWebSocket;

// A relay in front of a fake home base, on its own TLS loopback port (https and wss, trusted by
// the test process). Under /b/<relayId>/ it forwards requests and sockets to the home base as
// they are, unless it holds the key of that relay id: then it plays the relay and the home base's
// sealing end together, opening sealed requests and socket frames, passing the plaintext to the
// home base and sealing its answers. Faults let tests check what the app does with a relay that
// misbehaves.
class FakeRelay : public QObject
{
    Q_OBJECT
public:
    // What the sealed request endpoint does with its answer.
    enum class AnswerFault
    {
        none,
        unsealedSuccess, // 200 with the home base's plaintext body
        wrongRequestId,  // sealed for another request id
        wrongKey,        // sealed under another key
        notJson,         // opens, but is no JSON object
        noStatus,        // opens, but has no integer status
        bodyNotBase64,   // opens, with a body that is not base64
    };

    explicit FakeRelay(FakeHomeBase& home, QObject* parent = nullptr);
    // Speaking TLS with the test's own certificate instead of the shared, trusted one.
    FakeRelay(FakeHomeBase& home, const TestCertificate* certificate, QObject* parent = nullptr);
    ~FakeRelay() override;

    // The relay's own listener and its log of what reached the relay.
    FakeHomeBase& server() { return m_server; }
    const FakeHomeBase& server() const { return m_server; }
    quint16 port() const { return m_server.port(); }
    // https://127.0.0.1:<port>/b/<relayId><inner>, and the same as wss.
    QUrl url(const QString& relayId, const QByteArray& inner) const;
    QUrl wsUrl(const QString& relayId, const QByteArray& inner) const;

    // Holds the key of relayId: its sealed endpoint works from now on.
    void setKey(const QString& relayId, const QByteArray& key);
    void setAnswerFault(AnswerFault fault) { m_answerFault = fault; }
    // Answers every request under /b/ with this status itself (the home base is offline: 502).
    void setRelayStatus(std::optional<int> status) { m_relayStatus = status; }

    // What the sealed endpoint opened: request envelopes and socket open frames, in order.
    QList<QJsonObject> envelopes() const { return m_envelopes; }
    QList<QJsonObject> openFrames() const { return m_openFrames; }
    // Frames from the app that did not open (the relay then closes with 1008).
    int failedFrames() const { return m_failedFrames; }

    // Faults on the newest sealed socket's frames towards the app.
    void replayNextDown() { m_replayNext = true; }
    void reorderNextDown() { m_reorderNext = true; }
    void sendRawDown(const QString& text);
    void sendBinaryDown(const QByteArray& data);
    // Seals and sends a frame the home base never sent; it takes the next sequence number.
    void sendSealedDown(const QString& text);
    // A frame with the right tag, sealed under a key the relay made up.
    void sendForgedDown(const QString& text);

private:
    struct Pipe;

    void serveRequest(const FakeRequest& request, FakeHomeBase::Responder respond);
    void serveSealedRequest(const QString& relayId, const FakeRequest& request,
                            FakeHomeBase::Responder respond);
    void serveSocket(QWebSocket* app, const FakeRequest& handshake);
    void fromApp(const std::shared_ptr<Pipe>& pipe, const QByteArray& frame);
    void toApp(const std::shared_ptr<Pipe>& pipe, const QByteArray& plaintext);
    QWebSocket* connectHome(const std::shared_ptr<Pipe>& pipe, const QByteArray& path,
                            const std::optional<QByteArray>& authorization);

    FakeHomeBase& m_home;
    FakeHomeBase m_server;
    HttpClient m_client;
    QHash<QString, QByteArray> m_keys;
    AnswerFault m_answerFault = AnswerFault::none;
    std::optional<int> m_relayStatus;
    QList<QJsonObject> m_envelopes;
    QList<QJsonObject> m_openFrames;
    int m_failedFrames = 0;
    bool m_replayNext = false;
    bool m_reorderNext = false;
    QList<std::shared_ptr<Pipe>> m_pipes;
};
