#pragma once

#include "phone/MessagesStream.h"
#include "platform/HttpClient.h"

#include <QObject>

#include <functional>
#include <memory>
#include <variant>

// One streamed exchange with the Messages API over the app's HTTP client: the answer is read as it
// arrives and handed to a MessagesStream; a failed answer's body is read up to 1 MiB for its
// sentence. Main thread; the live updates and the outcome arrive there, and nothing arrives after
// cancel() or once the exchange object is gone.
class MessagesExchange : public QObject
{
    Q_OBJECT
public:
    struct Failure
    {
        enum class Kind
        {
            // A failed answer or an error event: the sentence is the API's (see PhoneClaude).
            api,
            // The transfer failed: the sentence is the network's.
            transport,
        };
        Kind kind = Kind::transport;
        QString description;
    };
    using Outcome = std::variant<MessagesStream::Result, Failure>;
    using Done = std::function<void(const Outcome& outcome)>;

    explicit MessagesExchange(QObject* parent = nullptr);
    ~MessagesExchange() override;

    // Sends request and reads its answer; done is called once, later.
    void start(const HttpRequest& request, const QString& soFar, MessagesStream::Reply onReply, Done done);
    // Stops the transfer; neither live updates nor done follow.
    void cancel();

private:
    void head(const HttpResponse& head);
    void chunk(const QByteArray& chunk);
    void finished(const HttpResult& result);
    void end(const Outcome& outcome);

    std::unique_ptr<MessagesStream> m_stream;
    Done m_done;
    HttpCall m_call;
    int m_status = 0;
    QByteArray m_errorBody;
    bool m_over = false;
};
