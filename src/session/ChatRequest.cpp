#include "session/ChatRequest.h"

#include "core/PathSegment.h"

namespace ChatRequest {

std::optional<QString> pathId(const QString& remoteId)
{
    return PathSegment::encode(remoteId);
}

std::optional<QString> path(const QString& remoteId, const QString& suffix)
{
    const std::optional<QString> id = pathId(remoteId);
    if (!id)
        return std::nullopt;
    return QStringLiteral("/sessions/") + *id + suffix;
}

std::optional<HomeBase> findBase(const QList<HomeBase>& bases, const QString& baseId)
{
    for (const HomeBase& base : bases) {
        if (base.id == baseId)
            return base;
    }
    return std::nullopt;
}

std::optional<QUrl> streamUrl(const QList<HomeBase>& bases, const QString& baseId, const QString& remoteId)
{
    const std::optional<HomeBase> base = findBase(bases, baseId);
    const std::optional<QString> target = path(remoteId, QString());
    if (!base || !target)
        return std::nullopt;
    return base->url(*target, true);
}

void send(const QList<HomeBase>& bases, const QString& baseId, const QString& remoteId, const QString& suffix,
          BaseRequest request, QObject* context, std::function<void(const BaseAnswer&)> done)
{
    const std::optional<HomeBase> base = findBase(bases, baseId);
    const std::optional<QString> target = path(remoteId, suffix);
    if (!base || !target) {
        done(BaseAnswer{});
        return;
    }
    request.path = *target;
    sendToBase(*base, request, context, std::move(done));
}

QString noAddressSentence()
{
    return QStringLiteral("Set the home base's address in Settings first.");
}

QString refusedSentence()
{
    return QStringLiteral("The home base said no.");
}

QString unreachableSentence(const NetError& error)
{
    return QStringLiteral("Can't reach the home base: ") + error.description;
}

QString failureSentence(const BaseAnswer& answer, const std::optional<QString>& replyError)
{
    switch (answer.kind) {
    case BaseAnswer::Kind::noAddress:
        return noAddressSentence();
    case BaseAnswer::Kind::failed:
        return unreachableSentence(answer.error);
    case BaseAnswer::Kind::answered:
        break;
    }
    return replyError ? *replyError : refusedSentence();
}

} // namespace ChatRequest
