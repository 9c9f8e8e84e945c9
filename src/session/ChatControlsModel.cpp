/*
 * Derives the strip's labels from the chat on each read and changes its approval mode and effort.
 * Neither setting is cached here: the getters read m_chat, and the chat's changed signal is passed
 * on as this model's own. Both setters follow one path: a flag bars a second change while one
 * runs, a phone chat is updated in place, and another chat is updated only when a 200 answer names
 * a readable value. Failures go to the alert of the setting concerned, and the flag is then
 * cleared with a changed signal.
 */
#include "session/ChatControlsModel.h"

#include "core/Json.h"
#include "core/LocalBase.h"
#include "core/PhoneAgent.h"
#include "main/ContentModel.h"
#include "session/ChatAlert.h"
#include "session/ChatRef.h"
#include "session/ChatReplies.h"
#include "session/ChatRequest.h"

#include <QJsonObject>

#include <cmath>

ChatControlsModel::ChatControlsModel(ChatRef& chat, QObject* parent)
    : QObject(parent), m_chat(chat), m_modeError(new ChatAlert(QStringLiteral("Couldn't switch mode"), this)),
      m_effortError(new ChatAlert(QStringLiteral("Couldn't set effort"), this))
{
    connect(&chat, &ChatRef::changed, this, &ChatControlsModel::changed);
}

void ChatControlsModel::toggle()
{
    m_open = !m_open;
    Q_EMIT changed();
}

void ChatControlsModel::setBarWidth(qreal width)
{
    if (width == m_barWidth)
        return;
    m_barWidth = width;
    Q_EMIT changed();
}

std::optional<qreal> ChatControlsModel::maxWidth() const
{
    if (!m_open)
        return std::nullopt;
    // A bar of 400 gives 336; one of 240 would give 176 and is raised to 200.
    if (m_barWidth > 0)
        return std::max<qreal>(m_barWidth - 64, 200);
    return 329;
}

ConnectionState ChatControlsModel::connectionState() const
{
    const std::optional<Session> chat = m_chat.get();
    // A chat that cannot be found reads as disconnected, so callers need no case of their own for
    // it.
    return chat ? chat->connectionState : ConnectionState::disconnected;
}

QString ChatControlsModel::toggleAccessibleName() const
{
    return m_open ? QStringLiteral("Show title") : QStringLiteral("Chat controls");
}

QString ChatControlsModel::stateText(ConnectionState state)
{
    // With no default case, compilers can warn when a new state is not handled. The return after
    // the switch serves disconnected and any value outside the enum.
    switch (state) {
    case ConnectionState::connecting:
        return QStringLiteral("Connecting…");
    case ConnectionState::connected:
        return QStringLiteral("Connected");
    case ConnectionState::reconnecting:
        return QStringLiteral("Reconnecting…");
    case ConnectionState::error:
        return QStringLiteral("Error");
    case ConnectionState::disconnected:
        break;
    }
    return QStringLiteral("Disconnected");
}

ApprovalMode ChatControlsModel::approval() const
{
    const std::optional<Session> chat = m_chat.get();
    // Without a chat the answer is ask, so the labels do not claim automatic approval for a chat
    // that is gone.
    return chat ? chat->approval : ApprovalMode::ask;
}

QString ChatControlsModel::modeLabel() const
{
    return approval() == ApprovalMode::auto_ ? QStringLiteral("AUTO") : QStringLiteral("ASK");
}

QString ChatControlsModel::modeAccessibleName() const
{
    return approval() == ApprovalMode::auto_ ? QStringLiteral("Mode, Auto") : QStringLiteral("Mode, Ask");
}

QString ChatControlsModel::modeAccessibleHint() const
{
    return approval() == ApprovalMode::auto_ ? QStringLiteral("Switches to Ask")
                                             : QStringLiteral("Switches to Auto");
}

void ChatControlsModel::toggleApproval()
{
    setApproval(approval() == ApprovalMode::auto_ ? ApprovalMode::ask : ApprovalMode::auto_);
}

void ChatControlsModel::setApproval(ApprovalMode next)
{
    const std::optional<Session> chat = m_chat.get();
    // A press during a running change is dropped, not queued, so two answers cannot arrive in the
    // wrong order.
    if (!chat || m_settingMode)
        return;
    m_settingMode = true;
    Q_EMIT changed();

    if (chat->baseId == LocalBase::phoneId()) {
        // The session is updated before autoApproved is emitted, so a listener that reads
        // approval() already gets the new mode. With no agent registered for the chat, only the
        // session changes.
        m_chat.update([next](Session& s) { s.approval = next; });
        if (const std::shared_ptr<PhoneAgent> agent = PhoneAgentRegistry::agent(chat->remoteId))
            agent->setApproval(next);
        if (next == ApprovalMode::auto_)
            Q_EMIT autoApproved();
        m_chat.appendSystemMessage(next == ApprovalMode::auto_
                                       ? QStringLiteral("Auto mode. Marking todos done and saving notes run "
                                                        "without asking.")
                                       : QStringLiteral("Ask mode. Each change to the vault waits for you."));
        m_settingMode = false;
        Q_EMIT changed();
        return;
    }

    BaseRequest request;
    request.method = "POST";
    // The session is left alone until the answer arrives, so the button keeps showing the old mode
    // during the request.
    request.body = QJsonObject{{QStringLiteral("approval"), toString(next)}};
    request.timeout = kTimeout;
    ChatRequest::send(
        m_chat.content().bases(), chat->baseId, chat->remoteId, QStringLiteral("/approval"), request, this,
        [this](const BaseAnswer& answer) {
            // The body is decoded whatever the status, because a refusal may carry an error text
            // for the alert.
            const std::optional<ApprovalReply> reply =
                answer.answered() ? Json::decode<ApprovalReply>(answer.response.body) : std::nullopt;
            // A missing or unknown mode leaves this empty, and the answer then counts as a failure
            // even with status 200.
            const std::optional<ApprovalMode> mode =
                reply && reply->approval ? fromString<ApprovalMode>(*reply->approval) : std::nullopt;
            if (answer.answeredWith(200) && mode) {
                // Takes the mode the base reports, which may differ from the one asked for; the
                // notice below follows it too.
                m_chat.update([mode](Session& s) { s.approval = *mode; });
                if (*mode == ApprovalMode::auto_)
                    Q_EMIT autoApproved();
                m_chat.appendSystemMessage(*mode == ApprovalMode::auto_
                                               ? QStringLiteral("Auto mode. Tools run without asking.")
                                               : QStringLiteral("Ask mode. Tools wait for you."));
            } else {
                // A transport failure leaves the mode as it stands now: putting back the mode from
                // before the request would undo anything that changed it meanwhile.
                m_modeError->set(ChatRequest::failureSentence(answer, reply ? reply->error : std::nullopt));
            }
            m_settingMode = false;
            Q_EMIT changed();
        });
}

bool ChatControlsModel::showsEffort() const
{
    const std::optional<Session> chat = m_chat.get();
    return chat && chat->supportsEffort();
}

// Tries three sources in order: the chat's own effort, the default of its current model, then
// high. A value that fromString cannot read is passed over like a missing one. A chat with no
// effort of its own on a model whose default is medium gives medium.
EffortLevel ChatControlsModel::currentEffort() const
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return EffortLevel::high;
    if (chat->effort) {
        if (const std::optional<EffortLevel> level = fromString<EffortLevel>(*chat->effort))
            return *level;
    }
    for (const ModelOption& option : chat->models) {
        if (chat->model && option.id == *chat->model) {
            if (option.effortDefault) {
                if (const std::optional<EffortLevel> level = fromString<EffortLevel>(*option.effortDefault))
                    return *level;
            }
            // The first option with the model's id decides; if its default is missing or
            // unreadable, the result is high.
            break;
        }
    }
    return EffortLevel::high;
}

bool ChatControlsModel::isEffortExplicit() const
{
    const std::optional<Session> chat = m_chat.get();
    // Uses the same readability test as currentEffort, so an unknown value counts as not set in
    // both.
    return chat && chat->effort && fromString<EffortLevel>(*chat->effort).has_value();
}

QString ChatControlsModel::effortLabel() const
{
    // Gives LOW, MED or HIGH; the accessible name below uses the full word instead, so Medium is
    // not read out shortened.
    return shortName(currentEffort()).toUpper();
}

QString ChatControlsModel::effortAccessibleName() const
{
    return QStringLiteral("Effort, ") + fullName(currentEffort());
}

void ChatControlsModel::setEffort(EffortLevel level)
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return;
    // Read before the session is touched, since afterwards currentEffort would return the new
    // level and no change could be noticed.
    const EffortLevel previous = currentEffort();
    // Compares with the chat's own value, not with currentEffort. Picking high while high is
    // merely the model's default still goes through and makes it explicit, but adds no notice
    // because the effective level is the same.
    if (chat->effort && *chat->effort == toString(level))
        return;
    if (m_settingEffort)
        return;
    m_settingEffort = true;
    Q_EMIT changed();

    if (chat->baseId == LocalBase::phoneId()) {
        // Stored in the session as text, the form currentEffort parses back; the agent gets the
        // same text.
        m_chat.update([level](Session& s) { s.effort = toString(level); });
        if (const std::shared_ptr<PhoneAgent> agent = PhoneAgentRegistry::agent(chat->remoteId))
            agent->setEffort(toString(level));
        if (level != previous)
            m_chat.appendSystemMessage(changeNotice(level));
        m_settingEffort = false;
        Q_EMIT changed();
        return;
    }

    BaseRequest request;
    request.method = "POST";
    request.body = QJsonObject{{QStringLiteral("effort"), toString(level)}};
    request.timeout = kTimeout;
    ChatRequest::send(
        m_chat.content().bases(), chat->baseId, chat->remoteId, QStringLiteral("/effort"), request, this,
        [this, previous](const BaseAnswer& answer) {
            // As with the approval mode, the body is read for any answered status so that its
            // error text can reach the alert.
            const std::optional<EffortReply> reply =
                answer.answered() ? Json::decode<EffortReply>(answer.response.body) : std::nullopt;
            const std::optional<EffortLevel> taken =
                reply && reply->effort ? fromString<EffortLevel>(*reply->effort) : std::nullopt;
            // Both conditions are needed: a 200 without a level that can be read changes nothing
            // and shows the alert.
            if (answer.answeredWith(200) && taken) {
                m_chat.update([taken](Session& s) { s.effort = toString(*taken); });
                // The notice names a change only when the level the base took differs from the one
                // before, whatever was asked for.
                if (*taken != previous)
                    m_chat.appendSystemMessage(changeNotice(*taken));
            } else {
                m_effortError->set(ChatRequest::failureSentence(answer, reply ? reply->error : std::nullopt));
            }
            m_settingEffort = false;
            Q_EMIT changed();
        });
}

qreal ChatControlsModel::labelWidth(qreal textWidth, qsizetype characters, qreal cap)
{
    // Spacing lies between letters, so 4 characters add 3. A text 20.3 wide then gives ceil(23.3)
    // + 1 = 25, or 22 under a cap of 22. The lower bound keeps an empty label from adding -1.
    const qreal tracking = qreal(std::max<qsizetype>(characters - 1, 0));
    return std::min(cap, std::ceil(textWidth + tracking) + 1);
}

QString ChatControlsModel::shortName(EffortLevel level)
{
    // High shares the final return, which also covers a value outside the enum; fullName is built
    // the same way.
    switch (level) {
    case EffortLevel::low:
        return QStringLiteral("Low");
    case EffortLevel::medium:
        return QStringLiteral("Med");
    case EffortLevel::high:
        break;
    }
    return QStringLiteral("High");
}

QString ChatControlsModel::fullName(EffortLevel level)
{
    switch (level) {
    case EffortLevel::low:
        return QStringLiteral("Low");
    case EffortLevel::medium:
        return QStringLiteral("Medium");
    case EffortLevel::high:
        break;
    }
    return QStringLiteral("High");
}
