#include "panes/VoiceCall.h"

VoiceCall::VoiceCall(QObject* parent) : QObject(parent) {}

VoiceCall::~VoiceCall() = default;

void VoiceCall::clearError()
{
    if (!m_error)
        return;
    m_error.reset();
    Q_EMIT changed();
}

void VoiceCall::start(const QUrl& url, const std::optional<QString>& token)
{
    Q_UNUSED(url);
    Q_UNUSED(token);
    if (m_phase != Phase::off)
        return;
    // No audio engine is built in yet: the microphone cannot be opened.
    setError(QStringLiteral("Couldn't open the microphone."));
}

void VoiceCall::hangUp()
{
    if (m_phase == Phase::off)
        return;
    setState(State());
}

void VoiceCall::setState(const State& state)
{
    m_phase = state.phase;
    m_caption = state.caption;
    m_heard = state.heard;
    m_asking = state.asking;
    m_agent = state.agent;
    Q_EMIT changed();
}

void VoiceCall::setError(const QString& text)
{
    m_error = text;
    Q_EMIT changed();
}
