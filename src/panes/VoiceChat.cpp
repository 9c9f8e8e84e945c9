#include "panes/VoiceChat.h"

VoiceChat::VoiceChat(QObject* parent) : QObject(parent) {}

VoiceChat::~VoiceChat() = default;

void VoiceChat::clearError()
{
    if (!m_error)
        return;
    m_error.reset();
    Q_EMIT changed();
}

void VoiceChat::start(bool dictate)
{
    Q_UNUSED(dictate);
    // No speech engine is built in yet.
    setError(QStringLiteral("Speech recognition isn't available right now."));
}

void VoiceChat::stop()
{
    setPhase(Phase::off);
}

void VoiceChat::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT changed();
}

void VoiceChat::setError(const QString& text)
{
    m_error = text;
    Q_EMIT changed();
}

void VoiceChat::dictated(const QString& text)
{
    if (m_onDictation)
        m_onDictation(text);
}
