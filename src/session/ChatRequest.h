#pragma once

#include "core/HomeBase.h"
#include "main/BaseRequest.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// How the chat screen talks to its chat's home base: every request goes to
// "/sessions/<id>" + an endpoint's suffix on the first listed base with the chat's base id, with
// the base's token as a bearer token when it has one, and every failure becomes one of four fixed
// sentences. A chat id that could reach another endpoint ("..", a control character) is never
// sent: it counts as no address.
namespace ChatRequest {

// The chat id as it goes into a request path: one percent-encoded segment; nothing when refused.
std::optional<QString> pathId(const QString& remoteId);
// "/sessions/" + pathId + suffix; nothing when the id is refused.
std::optional<QString> path(const QString& remoteId, const QString& suffix);

// The first base of the list with that id.
std::optional<HomeBase> findBase(const QList<HomeBase>& bases, const QString& baseId);

// The address of the chat's live stream on its base; nothing when the base is not listed, the id
// is refused or the base's host, port or relay cannot form an address.
std::optional<QUrl> streamUrl(const QList<HomeBase>& bases, const QString& baseId, const QString& remoteId);

// Sends request (its path is replaced by the chat's path with suffix) to the chat's base. done runs
// on the main thread while context lives; with no base, a refused id or no address it runs before
// this returns with an answer of kind noAddress and nothing is sent.
void send(const QList<HomeBase>& bases, const QString& baseId, const QString& remoteId, const QString& suffix,
          BaseRequest request, QObject* context, std::function<void(const BaseAnswer&)> done);

// The four sentences.
QString noAddressSentence();
QString refusedSentence();
QString unreachableSentence(const NetError& error);
// The sentence for an answer that is not the success the caller wanted: replyError is the `error`
// of the body read as the endpoint's reply, when it has one.
QString failureSentence(const BaseAnswer& answer, const std::optional<QString>& replyError);

} // namespace ChatRequest
