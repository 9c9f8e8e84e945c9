#include "session/ChatReplies.h"

#include "core/Json.h"

#include <QJsonArray>

namespace {
QLatin1StringView key(const char* name)
{
    return QLatin1StringView(name);
}
} // namespace

std::optional<ApprovalReply> ApprovalReply::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    ApprovalReply reply{r.optString(key("approval")), r.optString(key("error"))};
    if (!r.ok())
        return std::nullopt;
    return reply;
}

std::optional<EffortReply> EffortReply::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    EffortReply reply{r.optString(key("effort")), r.optString(key("error"))};
    if (!r.ok())
        return std::nullopt;
    return reply;
}

QJsonObject ModelLine::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), uuidText(id)}, {QStringLiteral("role"), role}, {QStringLiteral("text"), text}};
}

QList<ModelLine> ModelAsk::linesOf(const QList<StreamMessage>& messages)
{
    QList<ModelLine> lines;
    for (const StreamMessage& message : messages) {
        if (message.role == MessageRole::stdin || message.role == MessageRole::stdout)
            lines.append({message.id, toString(message.role), message.text});
    }
    return lines;
}

QJsonObject ModelAsk::toJson() const
{
    QJsonArray lines;
    for (const ModelLine& line : history)
        lines.append(line.toJson());
    return QJsonObject{{QStringLiteral("model"), model}, {QStringLiteral("history"), lines}};
}

std::optional<ModelReply> ModelReply::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    ModelReply reply{r.optString(key("kind")), r.optString(key("model")), r.optString(key("modelLabel")),
                     r.optString(key("error"))};
    if (!r.ok())
        return std::nullopt;
    return reply;
}

std::optional<BranchActionReply> BranchActionReply::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    BranchActionReply reply;
    reply.error = r.optString(key("error"));
    reply.merged = r.optInteger(key("merged"));
    reply.base = r.optString(key("base"));
    reply.url = r.optString(key("url"));
    reply.created = r.optBoolean(key("created"));
    reply.discarded = r.optBoolean(key("discarded"));
    if (!r.ok())
        return std::nullopt;
    return reply;
}
