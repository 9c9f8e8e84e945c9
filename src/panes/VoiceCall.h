#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// The chat's voice call with the voice assistant its home base runs: the call's phase and the live
// words of both sides, for the chat screen's call strip. The audio engine stands behind this
// surface; without one, a call cannot start and says so.
class VoiceCall : public QObject
{
    Q_OBJECT
public:
    enum class Phase
    {
        off,
        connecting,
        live,
        asking,
    };

    explicit VoiceCall(QObject* parent = nullptr);
    ~VoiceCall() override;

    Phase phase() const { return m_phase; }
    // The assistant's words, the user's words, the request handed to the agent and its name.
    QString caption() const { return m_caption; }
    QString heard() const { return m_heard; }
    QString asking() const { return m_asking; }
    QString agent() const { return m_agent; }
    // The sentence of a failure, shown in the screen's "Call" alert; the screen clears it.
    std::optional<QString> error() const { return m_error; }
    void clearError();

    // Calls the address (the chat's /voice/<id> socket) with the token, when there is one. Does
    // nothing while a call runs.
    virtual void start(const QUrl& url, const std::optional<QString>& token);
    // Ends the call; does nothing while there is none.
    virtual void hangUp();

Q_SIGNALS:
    void changed();

protected:
    struct State
    {
        Phase phase = Phase::off;
        QString caption;
        QString heard;
        QString asking;
        QString agent = QStringLiteral("Claude");
    };
    void setState(const State& state);
    void setError(const QString& text);

private:
    Phase m_phase = Phase::off;
    QString m_caption;
    QString m_heard;
    QString m_asking;
    QString m_agent = QStringLiteral("Claude");
    std::optional<QString> m_error;
};
