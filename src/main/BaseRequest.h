#pragma once

#include "core/HomeBase.h"
#include "platform/HttpClient.h"
#include "platform/NetError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QObject;

// One request of the main window (or Mission Control) to a home base: the address from the base's
// current route, its token as a bearer token when it has one, JSON in and out.
struct BaseRequest
{
    QByteArray method = "GET";
    // Absolute path on the base, already encoded, query included ("/usage?fresh=1").
    QString path;
    // Sent with Content-Type application/json when set.
    std::optional<QJsonObject> body;
    std::chrono::milliseconds timeout{10'000};
    // Stop reading the answer's body after this many bytes (the answer then says it was truncated).
    std::optional<qint64> maxBodyBytes;

    // A POST of body (or of nothing) to path.
    static BaseRequest post(QString path, std::optional<QJsonObject> body = std::nullopt,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds{10'000})
    {
        return BaseRequest{"POST", std::move(path), std::move(body), timeout, std::nullopt};
    }
};

// How a request to a base ended.
struct BaseAnswer
{
    enum class Kind
    {
        // The base has no usable address; nothing was sent.
        noAddress,
        // No HTTP status arrived.
        failed,
        answered,
    };

    Kind kind = Kind::noAddress;
    NetError error;
    HttpResponse response;

    bool answered() const { return kind == Kind::answered; }
    bool answeredWith(int status) const { return kind == Kind::answered && response.status == status; }
};

// Sends request to base through the shared HttpClient. done runs on the main thread while context
// lives; for a base without an address it runs before this returns and nothing is sent.
void sendToBase(const HomeBase& base, const BaseRequest& request, QObject* context,
                std::function<void(const BaseAnswer&)> done);

// The base's name for sentences: its name, or its host when it has none.
QString displayName(const HomeBase& base);

// The common sentences of a failed action.
// "Set <name>'s address in Settings first."
QString noAddressSentence(const HomeBase& base);
// The base's own ErrorBody sentence when the body holds one, else "<name> said no."
QString refusedSentence(const HomeBase& base, const QByteArray& body);
// "Can't reach <name>: <error>"
QString unreachableSentence(const HomeBase& base, const NetError& error);
// The sentence for any answer that is not the success the caller wanted.
QString failureSentence(const HomeBase& base, const BaseAnswer& answer);
