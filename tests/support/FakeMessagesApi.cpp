#include "support/FakeMessagesApi.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr qsizetype kMaxApiHeaderBytes = 64 * 1024;

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Status") + "\r\n";
}

} // namespace

FakeMessagesAnswer FakeMessagesAnswer::stream(const QList<QByteArray>& events)
{
    FakeMessagesAnswer answer;
    for (const QByteArray& e : events)
        answer.then(e);
    return answer;
}

FakeMessagesAnswer FakeMessagesAnswer::failure(int status, const QByteArray& body,
                                               const QByteArray& contentType)
{
    FakeMessagesAnswer answer;
    answer.status = status;
    answer.contentType = contentType;
    answer.chunked = false;
    answer.then(body);
    return answer;
}

FakeMessagesAnswer FakeMessagesAnswer::json(const QByteArray& body)
{
    FakeMessagesAnswer answer = failure(200, body);
    return answer;
}

FakeMessagesAnswer& FakeMessagesAnswer::then(const QByteArray& chunk)
{
    steps.append(Step{Step::Kind::chunk, chunk});
    return *this;
}

FakeMessagesAnswer& FakeMessagesAnswer::hold()
{
    steps.append(Step{Step::Kind::hold, {}});
    return *this;
}

FakeMessagesAnswer& FakeMessagesAnswer::drop()
{
    steps.append(Step{Step::Kind::drop, {}});
    return *this;
}

namespace FakeSse {

QByteArray event(const QJsonObject& data)
{
    return "event: " + data.value(QLatin1StringView("type")).toString().toUtf8() +
           "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

QByteArray messageStart()
{
    return event(
        {{"type", "message_start"},
         {"message",
          QJsonObject{
              {"id", "msg_1"}, {"type", "message"}, {"role", "assistant"}, {"content", QJsonArray()}}}});
}

QByteArray textStart(int index, const QString& text)
{
    return event({{"type", "content_block_start"},
                  {"index", index},
                  {"content_block", QJsonObject{{"type", "text"}, {"text", text}}}});
}

QByteArray textDelta(int index, const QString& text)
{
    return event({{"type", "content_block_delta"},
                  {"index", index},
                  {"delta", QJsonObject{{"type", "text_delta"}, {"text", text}}}});
}

QByteArray toolStart(int index, const QString& id, const QString& name)
{
    return event({{"type", "content_block_start"},
                  {"index", index},
                  {"content_block",
                   QJsonObject{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", QJsonObject()}}}});
}

QByteArray inputDelta(int index, const QString& partialJson)
{
    return event({{"type", "content_block_delta"},
                  {"index", index},
                  {"delta", QJsonObject{{"type", "input_json_delta"}, {"partial_json", partialJson}}}});
}

QByteArray thinkingStart(int index)
{
    return event({{"type", "content_block_start"},
                  {"index", index},
                  {"content_block", QJsonObject{{"type", "thinking"}, {"thinking", ""}}}});
}

QByteArray thinkingDelta(int index, const QString& thinking)
{
    return event({{"type", "content_block_delta"},
                  {"index", index},
                  {"delta", QJsonObject{{"type", "thinking_delta"}, {"thinking", thinking}}}});
}

QByteArray signatureDelta(int index, const QString& signature)
{
    return event({{"type", "content_block_delta"},
                  {"index", index},
                  {"delta", QJsonObject{{"type", "signature_delta"}, {"signature", signature}}}});
}

QByteArray blockStop(int index)
{
    return event({{"type", "content_block_stop"}, {"index", index}});
}

QByteArray messageDelta(const QString& stopReason)
{
    return event({{"type", "message_delta"}, {"delta", QJsonObject{{"stop_reason", stopReason}}}});
}

QByteArray messageStop()
{
    return event({{"type", "message_stop"}});
}

QByteArray error(const QString& message)
{
    return event(
        {{"type", "error"}, {"error", QJsonObject{{"type", "overloaded_error"}, {"message", message}}}});
}

QList<QByteArray> textAnswer(const QString& text, const QString& stopReason)
{
    return {messageStart(),           textStart(0), textDelta(0, text), blockStop(0),
            messageDelta(stopReason), messageStop()};
}

QList<QByteArray> toolAnswer(const QString& id, const QString& name, const QJsonObject& input,
                             const QString& text)
{
    QList<QByteArray> events{messageStart()};
    int index = 0;
    if (!text.isEmpty()) {
        events << textStart(0) << textDelta(0, text) << blockStop(0);
        index = 1;
    }
    const QString json = QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // The input arrives in two pieces, as the API splits it.
    events << toolStart(index, id, name) << inputDelta(index, json.left(json.size() / 2))
           << inputDelta(index, json.mid(json.size() / 2)) << blockStop(index) << messageDelta("tool_use")
           << messageStop();
    return events;
}

} // namespace FakeSse

FakeMessagesApi::FakeMessagesApi(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

FakeMessagesApi::~FakeMessagesApi()
{
    for (const QPointer<QTcpSocket>& socket : m_sockets) {
        if (socket)
            socket->abort();
    }
}

QUrl FakeMessagesApi::endpoint() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->serverPort());
    url.setPath(QStringLiteral("/v1/messages"));
    return url;
}

void FakeMessagesApi::enqueue(FakeMessagesAnswer answer)
{
    m_answers.append(std::move(answer));
}

QJsonObject FakeMessagesApi::body(qsizetype index) const
{
    return QJsonDocument::fromJson(m_requests.value(index).body).object();
}

int FakeMessagesApi::holding() const
{
    int held = 0;
    for (const Sending& s : m_sending) {
        if (s.held)
            ++held;
    }
    return held;
}

void FakeMessagesApi::release()
{
    QList<QTcpSocket*> held;
    for (auto it = m_sending.begin(); it != m_sending.end(); ++it) {
        if (it->held) {
            it->held = false;
            held.append(it.key());
        }
    }
    for (QTcpSocket* socket : held)
        proceed(socket);
}

void FakeMessagesApi::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++m_disconnects; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_sending.remove(socket); });
    }
}

void FakeMessagesApi::readFrom(QTcpSocket* socket)
{
    if (m_sending.contains(socket))
        return; // still answering the last request on this connection
    const QByteArray buffered = socket->peek(socket->bytesAvailable());
    const qsizetype headEnd = buffered.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffered.size() > kMaxApiHeaderBytes)
            socket->abort();
        return;
    }
    std::optional<FakeRequest> request = FakeRequest::fromHead(buffered.left(headEnd));
    if (!request) {
        socket->abort();
        return;
    }
    const qsizetype length = request->header("Content-Length").value_or("0").toLongLong();
    if (socket->bytesAvailable() < headEnd + 4 + length)
        return;
    socket->read(headEnd + 4);
    request->body = socket->read(length);
    m_requests.append(*request);
    Q_EMIT requestReceived(*request);

    FakeMessagesAnswer next;
    if (m_answers.isEmpty()) {
        next = FakeMessagesAnswer::failure(
            500, R"({"type":"error","error":{"type":"api_error","message":"No answer was scripted."}})");
    } else {
        next = m_answers.takeFirst();
    }
    answer(socket, std::move(next));
}

void FakeMessagesApi::answer(QTcpSocket* socket, FakeMessagesAnswer answer)
{
    QByteArray head = statusLine(answer.status) + "Content-Type: " + answer.contentType + "\r\n";
    for (const auto& [name, value] : answer.headers.fields())
        head += name + ": " + value + "\r\n";
    if (!answer.chunked) {
        QByteArray whole;
        for (const FakeMessagesAnswer::Step& step : answer.steps) {
            if (step.kind == FakeMessagesAnswer::Step::Kind::drop) {
                socket->abort();
                return;
            }
            whole += step.bytes;
        }
        head += "Content-Length: " + QByteArray::number(whole.size()) + "\r\n\r\n";
        socket->write(head + whole);
        socket->flush();
        // The next request on this connection may already be waiting.
        QMetaObject::invokeMethod(
            socket, [this, socket] { readFrom(socket); }, Qt::QueuedConnection);
        return;
    }
    head += "Transfer-Encoding: chunked\r\nCache-Control: no-cache\r\n\r\n";
    socket->write(head);
    m_sending.insert(socket, Sending{std::move(answer), 0, false});
    proceed(socket);
}

void FakeMessagesApi::proceed(QTcpSocket* socket)
{
    const auto it = m_sending.find(socket);
    if (it == m_sending.end())
        return;
    Sending& s = *it;
    while (s.next < s.answer.steps.size()) {
        const FakeMessagesAnswer::Step step = s.answer.steps[s.next++];
        switch (step.kind) {
        case FakeMessagesAnswer::Step::Kind::chunk:
            if (!step.bytes.isEmpty()) {
                socket->write(QByteArray::number(step.bytes.size(), 16) + "\r\n" + step.bytes + "\r\n");
                socket->flush();
            }
            break;
        case FakeMessagesAnswer::Step::Kind::hold:
            s.held = true;
            return;
        case FakeMessagesAnswer::Step::Kind::drop:
            // A chunk that never arrives whole: the body is cut off, whatever the client makes of
            // the reset that follows.
            m_sending.remove(socket);
            socket->write("400\r\ncut");
            socket->flush();
            socket->abort();
            return;
        }
    }
    m_sending.remove(socket);
    socket->write("0\r\n\r\n");
    socket->flush();
    QMetaObject::invokeMethod(
        socket, [this, socket] { readFrom(socket); }, Qt::QueuedConnection);
}
