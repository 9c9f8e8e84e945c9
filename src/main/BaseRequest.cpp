#include "main/BaseRequest.h"

#include "core/Json.h"
#include "main/MainReplies.h"

void sendToBase(const HomeBase& base, const BaseRequest& request, QObject* context,
                std::function<void(const BaseAnswer&)> done)
{
    const std::optional<QUrl> url = base.url(request.path);
    if (!url) {
        done(BaseAnswer{});
        return;
    }
    HttpRequest http;
    http.method = request.method;
    http.url = *url;
    http.timeout = request.timeout;
    http.bearerToken = base.token;
    http.maxBodyBytes = request.maxBodyBytes;
    if (request.body) {
        http.headers.set("Content-Type", "application/json");
        http.body = Json::compact(*request.body);
    }
    HttpClient::shared().send(http, context, [done = std::move(done)](const HttpResult& result) {
        BaseAnswer answer;
        if (result.ok()) {
            answer.kind = BaseAnswer::Kind::answered;
            answer.response = result.value();
        } else {
            answer.kind = BaseAnswer::Kind::failed;
            answer.error = result.error();
        }
        done(answer);
    });
}

QString displayName(const HomeBase& base)
{
    return base.name.isEmpty() ? base.host : base.name;
}

QString noAddressSentence(const HomeBase& base)
{
    return QStringLiteral("Set %1's address in Settings first.").arg(displayName(base));
}

QString refusedSentence(const HomeBase& base, const QByteArray& body)
{
    if (const std::optional<ErrorBody> e = ErrorBody::decode(body))
        return e->error;
    return QStringLiteral("%1 said no.").arg(displayName(base));
}

QString unreachableSentence(const HomeBase& base, const NetError& error)
{
    return QStringLiteral("Can't reach %1: %2").arg(displayName(base), error.description);
}

QString failureSentence(const HomeBase& base, const BaseAnswer& answer)
{
    switch (answer.kind) {
    case BaseAnswer::Kind::noAddress:
        return noAddressSentence(base);
    case BaseAnswer::Kind::failed:
        return unreachableSentence(base, answer.error);
    case BaseAnswer::Kind::answered:
        break;
    }
    return refusedSentence(base, answer.response.body);
}
