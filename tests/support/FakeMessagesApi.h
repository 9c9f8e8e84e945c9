#pragma once

#include "support/FakeHomeBase.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// One scripted answer of the fake Messages API. A stream goes out with chunked transfer coding, one
// chunk per step, so the client reads it as it arrives; a failure goes out whole unless told.
struct FakeMessagesAnswer
{
    struct Step
    {
        enum class Kind
        {
            chunk,
            // Waits here until the test calls FakeMessagesApi::release().
            hold,
            // Resets the connection here, in the middle of the answer.
            drop,
        };
        Kind kind = Kind::chunk;
        QByteArray bytes;
    };

    int status = 200;
    QByteArray contentType = "text/event-stream";
    // More header fields (a Location).
    HttpHeaders headers;
    // Sent with chunked transfer coding, a chunk per step; else whole, with its length.
    bool chunked = true;
    QList<Step> steps;

    // A stream of server-sent events, each event its own chunk.
    static FakeMessagesAnswer stream(const QList<QByteArray>& events);
    // A failed answer with its body.
    static FakeMessagesAnswer failure(int status, const QByteArray& body,
                                      const QByteArray& contentType = "application/json");
    // A plain JSON answer (the naming call).
    static FakeMessagesAnswer json(const QByteArray& body);

    FakeMessagesAnswer& then(const QByteArray& chunk);
    FakeMessagesAnswer& hold();
    FakeMessagesAnswer& drop();
};

// The server-sent events of the Messages API, as the fake sends them.
namespace FakeSse {
// "event: <type>\ndata: <compact JSON>\n\n".
QByteArray event(const QJsonObject& data);
QByteArray messageStart();
QByteArray textStart(int index, const QString& text = {});
QByteArray textDelta(int index, const QString& text);
QByteArray toolStart(int index, const QString& id, const QString& name);
QByteArray inputDelta(int index, const QString& partialJson);
QByteArray thinkingStart(int index);
QByteArray thinkingDelta(int index, const QString& thinking);
QByteArray signatureDelta(int index, const QString& signature);
QByteArray blockStop(int index);
QByteArray messageDelta(const QString& stopReason);
QByteArray messageStop();
QByteArray error(const QString& message);

// A whole answer of one text block ending with stopReason.
QList<QByteArray> textAnswer(const QString& text, const QString& stopReason = QStringLiteral("end_turn"));
// A whole answer that calls one tool (after some text, when given) and stops for it.
QList<QByteArray> toolAnswer(const QString& id, const QString& name, const QJsonObject& input,
                             const QString& text = {});
} // namespace FakeSse

// The Anthropic Messages API on a loopback port, plain HTTP/1.1: each POST gets the next scripted
// answer, in order. Every request is logged with its header fields and body. Without a script the
// answer is a 500 with an API error body.
class FakeMessagesApi : public QObject
{
    Q_OBJECT
public:
    explicit FakeMessagesApi(QObject* parent = nullptr);
    ~FakeMessagesApi() override;

    // http://127.0.0.1:<port>/v1/messages
    QUrl endpoint() const;

    void enqueue(FakeMessagesAnswer answer);
    void enqueue(const QList<QByteArray>& events) { enqueue(FakeMessagesAnswer::stream(events)); }
    qsizetype scripted() const { return m_answers.size(); }

    QList<FakeRequest> requests() const { return m_requests; }
    // The body of the request at index as a JSON object.
    QJsonObject body(qsizetype index) const;

    // Answers stopped at a hold.
    int holding() const;
    // Connections the client closed or lost so far.
    int disconnects() const { return m_disconnects; }
    // Lets every held answer go on.
    void release();

Q_SIGNALS:
    void requestReceived(const FakeRequest& request);

private:
    // What is left to send of one connection's answer.
    struct Sending
    {
        FakeMessagesAnswer answer;
        qsizetype next = 0;
        bool held = false;
    };

    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, FakeMessagesAnswer answer);
    void proceed(QTcpSocket* socket);

    QTcpServer* m_server;
    QList<FakeMessagesAnswer> m_answers;
    QList<FakeRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket*, Sending> m_sending;
    int m_disconnects = 0;
};
