#include "session/ChatVoiceModel.h"

#include "core/LocalBase.h"
#include "main/ContentModel.h"
#include "main/VoiceBases.h"
#include "panes/VoiceCall.h"
#include "panes/VoiceChat.h"
#include "platform/Scheduler.h"
#include "session/ChatAlert.h"
#include "session/ChatComposer.h"
#include "session/ChatRef.h"
#include "session/ChatRequest.h"

namespace {

ChatVoiceModel::VoiceChatMaker& voiceMaker()
{
    static ChatVoiceModel::VoiceChatMaker maker;
    return maker;
}

ChatVoiceModel::VoiceCallMaker& callMaker()
{
    static ChatVoiceModel::VoiceCallMaker maker;
    return maker;
}

VoiceChat* makeVoice(QObject* parent)
{
    VoiceChat* made = voiceMaker() ? voiceMaker()(parent) : nullptr;
    return made ? made : new VoiceChat(parent);
}

VoiceCall* makeCall(QObject* parent)
{
    VoiceCall* made = callMaker() ? callMaker()(parent) : nullptr;
    return made ? made : new VoiceCall(parent);
}

} // namespace

void ChatVoiceModel::setMakers(VoiceChatMaker voice, VoiceCallMaker call)
{
    voiceMaker() = std::move(voice);
    callMaker() = std::move(call);
}

ChatVoiceModel::ChatVoiceModel(ChatRef& chat, ChatComposer& composer, QObject* parent)
    : QObject(parent), m_chat(chat), m_composer(composer), m_voice(makeVoice(this)), m_call(makeCall(this)),
      m_voiceError(new ChatAlert(QStringLiteral("Voice"), this)),
      m_callError(new ChatAlert(QStringLiteral("Call"), this))
{
    // The services' failures show in the screen's alerts, which clear them when closed.
    connect(m_voice, &VoiceChat::changed, this, [this] {
        if (const std::optional<QString> error = m_voice->error()) {
            m_voice->clearError();
            m_voiceError->set(*error);
        }
        Q_EMIT changed();
    });
    // Dictation adds to the draft as it stood when dictation started.
    connect(m_voice, &VoiceChat::dictationHeard, this,
            [this](const QString& said) { m_composer.setDraft(dictated(m_dictationBase, said)); });
    connect(m_call, &VoiceCall::changed, this, [this] {
        if (const std::optional<QString> error = m_call->error()) {
            m_call->clearError();
            m_callError->set(*error);
        }
        Q_EMIT changed();
    });
}

QString ChatVoiceModel::dictated(const QString& base, const QString& said)
{
    return base.isEmpty() ? said : base + u' ' + said;
}

void ChatVoiceModel::toggleDictation()
{
    if (m_voice->phase() != VoiceChat::Phase::off) {
        m_voice->stop();
        return;
    }
    m_call->hangUp();
    const QString base = m_composer.draft().trimmed();
    m_dictationBase = base;
    m_voice->start(true);
}

bool ChatVoiceModel::canCall() const
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat || chat->baseId == LocalBase::phoneId())
        return false;
    const std::optional<HomeBase> base = ChatRequest::findBase(m_chat.content().bases(), chat->baseId);
    return base && voiceEnabled(base->id);
}

void ChatVoiceModel::toggleCall()
{
    if (m_call->phase() != VoiceCall::Phase::off) {
        m_call->hangUp();
        return;
    }
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return;
    const std::optional<HomeBase> base = ChatRequest::findBase(m_chat.content().bases(), chat->baseId);
    const std::optional<QString> id = ChatRequest::pathId(chat->remoteId);
    if (!base || !id)
        return;
    const std::optional<QUrl> url = base->url(QStringLiteral("/voice/") + *id, true);
    if (!url)
        return;
    m_voice->stop();
    m_call->start(*url, base->token.isEmpty() ? std::nullopt : std::optional<QString>(base->token));
}

QString ChatVoiceModel::callMenuLabel() const
{
    return m_call->phase() != VoiceCall::Phase::off ? QStringLiteral("Hang up") : QStringLiteral("Call");
}

bool ChatVoiceModel::showsVoiceStrip() const
{
    return m_voice->phase() != VoiceChat::Phase::off;
}

bool ChatVoiceModel::showsCallStrip() const
{
    return m_call->phase() != VoiceCall::Phase::off;
}

QString ChatVoiceModel::callStatusText() const
{
    switch (m_call->phase()) {
    case VoiceCall::Phase::connecting:
        return QStringLiteral("CALLING…");
    case VoiceCall::Phase::live:
        return QStringLiteral("ON A CALL · TALK ANY TIME");
    case VoiceCall::Phase::asking:
        return QStringLiteral("ASKING ") + m_call->agent().toUpper();
    case VoiceCall::Phase::off:
        break;
    }
    return QString();
}

ChatVoiceModel::Detail ChatVoiceModel::callDetail() const
{
    if (m_call->phase() == VoiceCall::Phase::asking && !m_call->asking().isEmpty())
        return Detail::asking;
    if (!m_call->caption().isEmpty())
        return Detail::caption;
    if (!m_call->heard().isEmpty())
        return Detail::heard;
    return Detail::none;
}

QString ChatVoiceModel::callDetailText() const
{
    switch (callDetail()) {
    case Detail::asking:
        return m_call->asking();
    case Detail::caption:
        return m_call->caption();
    case Detail::heard:
        return m_call->heard();
    case Detail::none:
        break;
    }
    return QString();
}

void ChatVoiceModel::stopAll()
{
    m_voice->stop();
    m_call->hangUp();
}

void ChatVoiceModel::wentToBackground()
{
    m_voice->stop();
    Scheduler::shared().cancel(m_hangUp);
    m_hangUp = 0;
    if (m_call->phase() != VoiceCall::Phase::off)
        m_hangUp = Scheduler::shared().after(kBackgroundHangUp, this, [this] { m_call->hangUp(); });
}

void ChatVoiceModel::cameBack()
{
    Scheduler::shared().cancel(m_hangUp);
    m_hangUp = 0;
}
