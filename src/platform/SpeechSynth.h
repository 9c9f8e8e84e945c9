#pragma once

#include "platform/AnswerLater.h"

#include <QObject>
#include <QPointer>

#include <functional>

// The speech synthesizer a voice conversation holds: it can be asked whether it speaks and be
// silenced at once, and tells when an utterance has been spoken to its end. Not a QObject of its
// own: the desktop's synthesizer lives in the audio module, which links none of the app's code.
class SpeechSynth
{
public:
    virtual ~SpeechSynth() = default;

    virtual bool isSpeaking() const = 0;
    // Stops speaking at once, mid-word.
    virtual void stop() = 0;

    // handler runs on the main thread, while context lives, after each utterance spoken to its
    // end; always from the event loop, never inside a call of the owner's.
    void setOnFinishedUtterance(QObject* context, std::function<void()> handler)
    {
        m_context = context;
        m_onFinished = std::move(handler);
    }

protected:
    void finishedUtterance()
    {
        if (!m_context || !m_onFinished)
            return;
        answerLater(m_context.data(), [handler = m_onFinished] { handler(); });
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_onFinished;
};
