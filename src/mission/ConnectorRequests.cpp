/*
 * Builds each request to a home base and turns its answer into the value or sentence the caller
 * shows. Every function first checks that the base has an address, then hands the request to
 * sendToBase() with the caller's context, and reads the answer in a lambda that ends in exactly
 * one call of done. list() and add() share listOutcome(), while toggle() reads its answer itself
 * because it ignores error bodies. A failure found before sending goes through answerLater(), so
 * that done still runs after the call has returned.
 */
#include "mission/ConnectorRequests.h"

#include "core/PathSegment.h"
#include "main/BaseRequest.h"
#include "platform/AnswerLater.h"

#include <QObject>

using namespace std::chrono_literals;

namespace {

// Whether the base has an address at all, before anything is sent.
bool reachable(const HomeBase& base, const QString& path)
{
    return base.url(path).has_value();
}

} // namespace

namespace ConnectorRequests {

void list(const HomeBase& base, QObject* context,
          std::function<void(const ConnectorOutcome<ConnectorList>&)> done)
{
    BaseRequest request;
    request.path = QStringLiteral("/connectors");
    request.timeout = 25s;
    // This function returns nothing, so a missing address has to be told through done; the other
    // requests return false instead.
    if (!reachable(base, request.path)) {
        answerLater(context, [done] { done({std::nullopt, QStringLiteral("No home base")}); });
        return;
    }
    sendToBase(base, request, context, [done](const BaseAnswer& answer) {
        done(listOutcome(answer, QStringLiteral("Couldn't load")));
    });
}

bool signIn(const HomeBase& base, const QString& name, QObject* context,
            std::function<void(const std::optional<QString>& failure)> done)
{
    const QString couldNot = QStringLiteral("Couldn't sign in ") + name;
    const std::optional<QString> segment = PathSegment::encode(name);
    // The path is built even when the name has no valid segment, with an empty string in its
    // place. It then serves only the address check below, which must come first: without an
    // address the caller gets false and no outcome, whatever the name is.
    const BaseRequest request = BaseRequest::post(QStringLiteral("/connectors/") +
                                                      segment.value_or(QString()) + QStringLiteral("/login"),
                                                  std::nullopt, 190s);
    if (!reachable(base, request.path))
        return false;
    if (!segment) {
        // A name that could leave its segment is never sent.
        answerLater(context, [done, couldNot] { done(couldNot); });
        return true;
    }
    sendToBase(base, request, context, [done, couldNot](const BaseAnswer& answer) {
        // Without an answer there is no status or body to read, so the general sentence stands.
        if (!answer.answered()) {
            done(couldNot);
            return;
        }
        // Status 200 is enough for success here; its body is not read.
        if (answer.response.status == 200) {
            done(std::nullopt);
            return;
        }
        // For any other status the base's own sentence is preferred. For a connector named
        // "files", a body that does not decode as an error gives "Couldn't sign in files".
        const std::optional<ConnectorError> error = ConnectorError::decode(answer.response.body);
        done(error ? error->error : couldNot);
    });
    return true;
}

bool toggle(const HomeBase& base, const Connector& connector, QObject* context,
            std::function<void(const ConnectorOutcome<ConnectorList>&)> done)
{
    const QString couldNot = QStringLiteral("Couldn't change ") + connector.name;
    const std::optional<QString> segment = PathSegment::encode(connector.name);
    // Sends the opposite of the state in the caller's copy of the connector: one listed as enabled
    // is posted with false. The base's reply, not this value, decides what is shown afterwards.
    const BaseRequest request =
        BaseRequest::post(QStringLiteral("/connectors/") + segment.value_or(QString()),
                          ConnectorToggle{!connector.enabled}.toJson(), 25s);
    if (!reachable(base, request.path))
        return false;
    // Reports failure through done and still returns true, since true promises the caller an
    // outcome.
    if (!segment) {
        answerLater(context, [done, couldNot] { done({std::nullopt, couldNot}); });
        return true;
    }
    sendToBase(base, request, context, [done, couldNot](const BaseAnswer& answer) {
        // Only the new list counts; an error body is not read on this request.
        if (answer.answeredWith(200)) {
            if (std::optional<ConnectorList> list = ConnectorList::decode(answer.response.body)) {
                done({std::move(list), QString()});
                return;
            }
        }
        // Reached without an answer, on any status but 200, and on a 200 whose body is not a list.
        done({std::nullopt, couldNot});
    });
    return true;
}

bool health(const HomeBase& base, bool fresh, QObject* context,
            std::function<void(const std::optional<ConnectorHealth>&)> done)
{
    BaseRequest request;
    request.path =
        fresh ? QStringLiteral("/connectors/health?fresh=1") : QStringLiteral("/connectors/health");
    request.timeout = 70s;
    if (!reachable(base, request.path))
        return false;
    // A 200 whose body does not decode gives nothing as well, so the caller cannot tell it from a
    // failed request.
    sendToBase(base, request, context, [done](const BaseAnswer& answer) {
        if (answer.answeredWith(200))
            done(ConnectorHealth::decode(answer.response.body));
        else
            done(std::nullopt);
    });
    return true;
}

bool catalog(const HomeBase& base, QObject* context,
             std::function<void(const std::optional<QList<ConnectorOffer>>&)> done)
{
    BaseRequest request;
    request.path = QStringLiteral("/connectors/catalog");
    request.timeout = 40s;
    if (!reachable(base, request.path))
        return false;
    // Three cases end in nothing: a failed request, an unreadable body and an empty list.
    sendToBase(base, request, context, [done](const BaseAnswer& answer) {
        std::optional<ConnectorCatalogList> catalog;
        if (answer.answeredWith(200))
            catalog = ConnectorCatalogList::decode(answer.response.body);
        // An empty catalogue says nothing: the compiled list stays.
        if (catalog && !catalog->servers.isEmpty())
            done(catalog->servers);
        else
            done(std::nullopt);
    });
    return true;
}

bool add(const HomeBase& base, const NewConnector& server, QObject* context,
         std::function<void(const ConnectorOutcome<ConnectorList>&)> done)
{
    const BaseRequest request = BaseRequest::post(QStringLiteral("/connectors"), server.toJson(), 25s);
    if (!reachable(base, request.path))
        return false;
    sendToBase(base, request, context, [done](const BaseAnswer& answer) {
        done(listOutcome(answer, QStringLiteral("Couldn't add that.")));
    });
    return true;
}

// Works in three steps, from the best answer to the poorest. A 200 whose body is not a list does
// not return early: it falls through, so its body is tried as an error before couldNot is used.
ConnectorOutcome<ConnectorList> listOutcome(const BaseAnswer& answer, const QString& couldNot)
{
    if (!answer.answered())
        return {std::nullopt, couldNot};
    if (answer.response.status == 200) {
        if (std::optional<ConnectorList> list = ConnectorList::decode(answer.response.body))
            return {std::move(list), QString()};
    }
    const std::optional<ConnectorError> error = ConnectorError::decode(answer.response.body);
    return {std::nullopt, error ? error->error : couldNot};
}

} // namespace ConnectorRequests
