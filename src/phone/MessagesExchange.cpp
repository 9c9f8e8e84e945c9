#include "phone/MessagesExchange.h"

#include "phone/PhoneClaude.h"
#include "platform/Scheduler.h"

MessagesExchange::MessagesExchange(QObject* parent) : QObject(parent) {}

MessagesExchange::~MessagesExchange()
{
    m_over = true;
    m_call.cancel();
}

void MessagesExchange::start(const HttpRequest& request, const QString& soFar, MessagesStream::Reply onReply,
                             Done done)
{
    m_done = std::move(done);
    // The throttle of the live updates runs on the shared clock, which tests move by hand.
    m_stream = std::make_unique<MessagesStream>(soFar, std::move(onReply),
                                                [] { return Scheduler::shared().nowMs(); });
    HttpStreamHandlers handlers;
    handlers.head = [this](const HttpResponse& response) { head(response); };
    handlers.chunk = [this](const QByteArray& bytes) { chunk(bytes); };
    m_call = HttpClient::shared().stream(request, this, std::move(handlers),
                                         [this](const HttpResult& result) { finished(result); });
}

void MessagesExchange::cancel()
{
    if (m_over)
        return;
    m_over = true;
    if (m_stream)
        m_stream->stop();
    m_call.cancel();
}

void MessagesExchange::head(const HttpResponse& head)
{
    m_status = head.status;
}

void MessagesExchange::chunk(const QByteArray& bytes)
{
    if (m_over)
        return;
    if (m_status != 200) {
        // Only the start of a failed answer is read: its sentence is near the front.
        const qint64 room = PhoneClaude::maxErrorBody - m_errorBody.size();
        m_errorBody.append(bytes.left(room));
        if (m_errorBody.size() >= PhoneClaude::maxErrorBody) {
            m_call.cancel();
            end(Failure{Failure::Kind::api, PhoneClaude::errorText(m_errorBody, m_status)});
        }
        return;
    }
    m_stream->feed(bytes);
    if (m_over)
        return;
    if (const std::optional<QString>& error = m_stream->error()) {
        m_call.cancel();
        end(Failure{Failure::Kind::api, *error});
    }
}

void MessagesExchange::finished(const HttpResult& result)
{
    if (m_over)
        return;
    if (!result.ok()) {
        end(Failure{Failure::Kind::transport, result.error().description});
        return;
    }
    if (result.value().status != 200) {
        end(Failure{Failure::Kind::api, PhoneClaude::errorText(m_errorBody, result.value().status)});
        return;
    }
    m_stream->endOfBody();
    if (!m_stream->complete() && !m_stream->error()) {
        // The network layer may end a reply whose connection was reset as if it were whole; the
        // API always closes a stream with message_stop, so one without it was cut off.
        m_stream->stop();
        end(Failure{Failure::Kind::transport,
                    NetError::make(NetError::Code::networkConnectionLost).description});
        return;
    }
    std::optional<MessagesStream::Result> assembled = m_stream->finish();
    if (m_over)
        return;
    if (!assembled) {
        end(Failure{Failure::Kind::api, m_stream->error().value_or(QStringLiteral("The stream failed."))});
        return;
    }
    end(std::move(*assembled));
}

void MessagesExchange::end(const Outcome& outcome)
{
    if (m_over)
        return;
    m_over = true;
    const Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(outcome);
}
