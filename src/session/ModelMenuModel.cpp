#include "session/ModelMenuModel.h"

#include "core/Json.h"
#include "core/LocalBase.h"
#include "core/PhoneAgent.h"
#include "main/ContentModel.h"
#include "session/ChatAlert.h"
#include "session/ChatRef.h"
#include "session/ChatReplies.h"
#include "session/ChatRequest.h"

namespace {

QString kindName(SessionKind kind)
{
    return kind == SessionKind::grok ? QStringLiteral("Grok") : QStringLiteral("Claude");
}

} // namespace

ModelMenuModel::ModelMenuModel(ChatRef& chat, QObject* parent)
    : QObject(parent), m_chat(chat),
      m_modelError(new ChatAlert(QStringLiteral("Couldn't switch model"), this))
{
    connect(&chat, &ChatRef::changed, this, &ModelMenuModel::changed);
}

QString ModelMenuModel::labelText() const
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return QString();
    return chat->modelLabel ? *chat->modelLabel : kindName(chat->kind);
}

QString ModelMenuModel::accessibleName() const
{
    return QStringLiteral("Model, ") + labelText();
}

bool ModelMenuModel::isEnabled() const
{
    const std::optional<Session> chat = m_chat.get();
    return chat && !chat->models.isEmpty();
}

QList<ModelOption> ModelMenuModel::section(const QString& kind) const
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return {};
    QList<ModelOption> options;
    for (const ModelOption& option : chat->models) {
        if (option.kind.value_or(toString(chat->kind)) == kind)
            options.append(option);
    }
    return options;
}

bool ModelMenuModel::isCurrent(const ModelOption& option) const
{
    const std::optional<Session> chat = m_chat.get();
    return chat && chat->model == option.id;
}

void ModelMenuModel::switchModel(const ModelOption& option)
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat || chat->model == option.id)
        return;

    if (chat->baseId == LocalBase::phoneId()) {
        m_chat.update([&option](Session& s) {
            s.model = option.id;
            s.modelLabel = option.label;
        });
        if (const std::shared_ptr<PhoneAgent> agent = PhoneAgentRegistry::agent(chat->remoteId))
            agent->setModel(option.id);
        m_chat.appendSystemMessage(QStringLiteral("Switched to ") + option.label +
                                   QStringLiteral(". Same chat, from your next message."));
        return;
    }

    BaseRequest request;
    request.method = "POST";
    request.body = ModelAsk{option.id, ModelAsk::linesOf(chat->messages)}.toJson();
    request.timeout = kTimeout;
    ChatRequest::send(
        m_chat.content().bases(), chat->baseId, chat->remoteId, QStringLiteral("/model"), request, this,
        [this](const BaseAnswer& answer) {
            const std::optional<ModelReply> reply =
                answer.answered() ? Json::decode<ModelReply>(answer.response.body) : std::nullopt;
            if (!answer.answeredWith(200) || !reply || !reply->model) {
                m_modelError->set(ChatRequest::failureSentence(answer, reply ? reply->error : std::nullopt));
                return;
            }
            std::optional<QString> notice;
            m_chat.update([&reply, &notice](Session& s) {
                const SessionKind before = s.kind;
                if (reply->kind) {
                    if (const std::optional<SessionKind> kind = fromString<SessionKind>(*reply->kind))
                        s.kind = *kind;
                }
                s.model = reply->model;
                s.modelLabel = reply->modelLabel;
                if (s.kind != before) {
                    notice = QStringLiteral("Switched to ") + reply->modelLabel.value_or(kindName(s.kind)) +
                             QStringLiteral(". It gets this chat with your next message.");
                }
            });
            if (notice)
                m_chat.appendSystemMessage(*notice);
        });
}

qreal ModelMenuModel::labelCap(qreal barWidth)
{
    if (barWidth <= 0)
        return 143;
    if (barWidth - 64 >= 200)
        return std::max<qreal>(barWidth - 250, 52);
    return 52;
}
