#include "widget/BaseRequests.h"

#include "core/Json.h"
#include "platform/HttpClient.h"
#include "widget/Base.h"
#include "widget/UsageReply.h"

using namespace std::chrono_literals;

namespace {
constexpr std::chrono::milliseconds kTimeout = 8s;
} // namespace

std::optional<HttpRequest> baseGet(const Base& base, const QString& path, std::chrono::milliseconds timeout)
{
    const std::optional<QUrl> url = base.url(path);
    if (!url)
        return std::nullopt;
    HttpRequest request;
    request.method = "GET";
    request.url = *url;
    request.timeout = timeout;
    request.bearerToken = base.token;
    return request;
}

void fetchSessions(const Base& base, QObject* context,
                   std::function<void(const std::optional<QList<Chat>>&)> done)
{
    const std::optional<HttpRequest> request = baseGet(base, QStringLiteral("/sessions"), kTimeout);
    if (!request) {
        HttpClient::shared().answerLater(NetError::make(NetError::Code::badURL), context,
                                         [done](const HttpResult&) { done(std::nullopt); });
        return;
    }
    const QString baseId = base.id;
    HttpClient::shared().send(*request, context, [done, baseId](const HttpResult& result) {
        if (!result.ok() || result.value().status != 200) {
            done(std::nullopt);
            return;
        }
        const std::optional<SessionList> list = Json::decode<SessionList>(result.value().body);
        if (!list) {
            done(std::nullopt);
            return;
        }
        QList<Chat> rows;
        rows.reserve(list->sessions.size());
        for (const SessionList::Remote& remote : list->sessions)
            rows.append(Chat::fromRemote(remote, baseId));
        done(rows);
    });
}

void fetchUsage(const Base& base, QObject* context, std::function<void(const std::optional<QString>&)> done)
{
    const std::optional<HttpRequest> request = baseGet(base, QStringLiteral("/usage"), kTimeout);
    if (!request) {
        HttpClient::shared().answerLater(NetError::make(NetError::Code::badURL), context,
                                         [done](const HttpResult&) { done(std::nullopt); });
        return;
    }
    HttpClient::shared().send(*request, context, [done](const HttpResult& result) {
        // The status plays no part: a body with meters gives a line whatever it came with.
        if (!result.ok()) {
            done(std::nullopt);
            return;
        }
        const std::optional<UsageReply> reply = Json::decode<UsageReply>(result.value().body);
        done(reply ? reply->line() : std::nullopt);
    });
}
