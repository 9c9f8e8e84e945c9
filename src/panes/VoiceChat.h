#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The chat screen's on-device dictation: while it listens, every recognised piece of speech is
// handed over as the whole text said since it started. The speech engine stands behind this
// surface; without one, starting says that recognition is not available.
class VoiceChat : public QObject
{
    Q_OBJECT
public:
    enum class Phase
    {
        off,
        dictating,
    };

    explicit VoiceChat(QObject* parent = nullptr);
    ~VoiceChat() override;

    Phase phase() const { return m_phase; }
    // The sentence of a failure, shown in the screen's "Voice" alert; the screen clears it.
    std::optional<QString> error() const { return m_error; }
    void clearError();
    // Receives the text said so far after every recognition result.
    void setOnDictation(std::function<void(const QString& text)> handler)
    {
        m_onDictation = std::move(handler);
    }

    // Starts listening (the chat screen always dictates).
    virtual void start(bool dictate);
    // Ends listening and speaking at once; safe when nothing runs.
    virtual void stop();

Q_SIGNALS:
    void changed();

protected:
    void setPhase(Phase phase);
    void setError(const QString& text);
    void dictated(const QString& text);

private:
    Phase m_phase = Phase::off;
    std::optional<QString> m_error;
    std::function<void(const QString&)> m_onDictation;
};
