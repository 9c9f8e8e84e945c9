#pragma once

#include "core/HomeBase.h"
#include "platform/NetError.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class MissionStore;
class QObject;
struct BaseRequest;

// The one way Mission Control's requests reach a home base. Each request hands its caller how it
// ended as a value. send() is for the requests whose failure the whole screen shows: every failure
// becomes one sentence, published as Failures says (none when the request was cancelled). ask() is for the
// ones a sheet asks directly (threads, drafts, sending): a 200 hands its body on, anything else the
// sentence to show, and nothing is published. No base, or no address: no request at all. Replies
// reach done only while context lives. Main thread.
class MissionRequests
{
public:
    // How a send() ended.
    struct Answer
    {
        enum class Ending
        {
            // A 2xx: body holds it.
            answered,
            // An HTTP answer that refused.
            refused,
            noAddress,
            transportFailed,
            cancelled,
        };
        Ending ending = Ending::noAddress;
        std::optional<QByteArray> body;
        // The sentence published for it; empty when nothing was.
        QString error;
        // What ended the transport, for transportFailed.
        std::optional<NetError::Code> failure;

        bool ok() const { return body.has_value(); }
        // It failed in a way that could have followed its delivery: a time-out, or the connection
        // lost after sending.
        bool mayHaveArrived() const
        {
            return failure == NetError::Code::timedOut || failure == NetError::Code::networkConnectionLost;
        }
        // No HTTP answer came back at all (no address, or the transport failed).
        bool noAnswer() const { return ending == Ending::noAddress || ending == Ending::transportFailed; }
    };

    // The sentence a direct request hands its caller, to show unchanged.
    struct DraftError
    {
        QString text;
    };
    // A value, or the DraftError that kept it from arriving.
    template <typename T> struct Outcome
    {
        std::optional<T> value;
        DraftError error;
        bool ok() const { return value.has_value(); }
    };

    // Where a failure of send() is published. What the user asked for fails in the feed's error
    // (the screen's alert). The screen's own reads in the background fail in place: while a feed
    // shows, on its status line (the feed's refreshProblem), and in the error only while there is
    // no feed, which the screen's content then explains.
    enum class Failures
    {
        error,
        inPlace,
    };

    explicit MissionRequests(MissionStore& feed) : m_feed(feed) {}

    void send(QObject* context, const std::optional<HomeBase>& target, const BaseRequest& request,
              std::function<void(const Answer&)> done, Failures failures = Failures::error) const;
    // fallback: the sentence for a refusal that carries none of its own.
    void ask(QObject* context, const std::optional<HomeBase>& target, const BaseRequest& request,
             const QString& fallback, std::function<void(const Outcome<QByteArray>&)> done) const;
    // The sentence of ask() when there is no base to ask.
    static QString noBase();

private:
    Answer nothing(Failures failures) const;
    void publish(const QString& sentence, Failures failures) const;

    MissionStore& m_feed;
};
