/*
 * Sends requests to a home base and turns each ending into one value for the caller's callback.
 * send() also publishes the sentence of a failure through the feed, while ask() only hands it
 * over. Without a usable address both call done before they return, so a caller needs its state
 * ready before it calls either.
 */
#include "mission/MissionRequests.h"

#include "main/BaseRequest.h"
#include "main/MainReplies.h"
#include "mission/MissionStore.h"

void MissionRequests::send(QObject* context, const std::optional<HomeBase>& target,
                           const BaseRequest& request, std::function<void(const Answer&)> done,
                           Failures failures) const
{
    if (!target || !target->url(request.path)) {
        done(nothing(failures));
        return;
    }
    // The callback uses this object to publish, so it has to live as long as context does.
    sendToBase(*target, request, context, [this, failures, done = std::move(done)](const BaseAnswer& reply) {
        Answer answer;
        if (reply.kind == BaseAnswer::Kind::noAddress) {
            done(nothing(failures));
            return;
        }
        if (reply.kind == BaseAnswer::Kind::failed) {
            // A cancelled request publishes nothing.
            if (reply.error.code == NetError::Code::cancelled) {
                answer.ending = Answer::Ending::cancelled;
            } else {
                answer.ending = Answer::Ending::transportFailed;
                answer.failure = reply.error.code;
                answer.error = QStringLiteral("Can't reach the home base: ") + reply.error.description;
                // Published before done runs, so a caller that recovers, as MissionNotes does with
                // the vault, can clear the error again.
                publish(answer.error, failures);
            }
            done(answer);
            return;
        }
        const int status = reply.response.status;
        if (status >= 200 && status <= 299) {
            answer.ending = Answer::Ending::answered;
            // Set on this path alone; ok() tests nothing else.
            answer.body = reply.response.body;
            done(answer);
            return;
        }
        // Takes any status outside 200 to 299. A 503 whose body does not decode as an ErrorBody
        // gives "The home base said no (503)."
        answer.ending = Answer::Ending::refused;
        if (const std::optional<ErrorBody> refusal = ErrorBody::decode(reply.response.body))
            answer.error = refusal->error;
        else
            answer.error = QStringLiteral("The home base said no (%1).").arg(status);
        publish(answer.error, failures);
        done(answer);
    });
}

MissionRequests::Answer MissionRequests::nothing(Failures failures) const
{
    Answer answer;
    answer.ending = Answer::Ending::noAddress;
    answer.error = QStringLiteral("Set the home base's address in Settings \u2192 Other machines first.");
    publish(answer.error, failures);
    return answer;
}

void MissionRequests::publish(const QString& sentence, Failures failures) const
{
    // Nobody asked for a background read: while a feed shows, its failure is no alert's business.
    if (failures == Failures::inPlace && m_feed.mission()) {
        m_feed.setRefreshProblem(sentence);
        return;
    }
    m_feed.setError(sentence);
}

QString MissionRequests::noBase()
{
    return QStringLiteral("Set the home base's address in Settings first.");
}

// Narrower than send(): only 200 is a success, so a 204 ends with the body's own sentence or the
// fallback. Cancelling is not singled out either; done gets its description like that of any other
// transport failure.
void MissionRequests::ask(QObject* context, const std::optional<HomeBase>& target, const BaseRequest& request,
                          const QString& fallback, std::function<void(const Outcome<QByteArray>&)> done) const
{
    if (!target || !target->url(request.path)) {
        done({std::nullopt, {noBase()}});
        return;
    }
    sendToBase(*target, request, context, [fallback, done = std::move(done)](const BaseAnswer& answer) {
        if (answer.kind == BaseAnswer::Kind::noAddress) {
            done({std::nullopt, {noBase()}});
        } else if (answer.kind == BaseAnswer::Kind::failed) {
            done({std::nullopt, {answer.error.description}});
        } else if (answer.response.status == 200) {
            done({answer.response.body, {}});
        } else if (const std::optional<ErrorBody> e = ErrorBody::decode(answer.response.body)) {
            done({std::nullopt, {e->error}});
        } else {
            done({std::nullopt, {fallback}});
        }
    });
}
