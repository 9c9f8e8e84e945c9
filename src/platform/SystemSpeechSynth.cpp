#include "platform/SystemSpeechSynth.h"

#include <QTextToSpeech>

namespace {

// Whether any text-to-speech engine is installed; asked once, as it looks through the plugins.
bool haveEngine()
{
    static const bool have = !QTextToSpeech::availableEngines().isEmpty();
    return have;
}

} // namespace

SystemSpeechSynth::SystemSpeechSynth()
{
    // Without an engine there is nothing to hold: it never speaks.
    if (!haveEngine())
        return;
    m_speech = new QTextToSpeech;
    // The engine goes with this object, and its signals with it.
    QObject::connect(m_speech, &QTextToSpeech::stateChanged, m_speech, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Speaking) {
            m_wasSpeaking = true;
        } else if (state == QTextToSpeech::Ready && m_wasSpeaking) {
            m_wasSpeaking = false;
            finishedUtterance();
        }
    });
}

SystemSpeechSynth::~SystemSpeechSynth()
{
    delete m_speech;
}

bool SystemSpeechSynth::isSpeaking() const
{
    return m_speech && m_speech->state() == QTextToSpeech::Speaking;
}

void SystemSpeechSynth::stop()
{
    // A stop is not an utterance spoken to its end.
    m_wasSpeaking = false;
    if (m_speech)
        m_speech->stop(QTextToSpeech::BoundaryHint::Immediate);
}
