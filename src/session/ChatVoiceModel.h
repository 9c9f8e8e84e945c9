#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class ChatAlert;
class ChatComposer;
class ChatRef;
class VoiceCall;
class VoiceChat;

// Dictation and calls of the chat screen: the microphone button dictates into the composer, the
// More menu's call entry calls the chat's home base over /voice/<id> (only bases with voice on, never
// a phone-alone chat), and the two exclude each other. Also what the strips above the composer say,
// and the call left running in the background, hung up after half an hour.
class ChatVoiceModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kBackgroundHangUp{1800};

    ChatVoiceModel(ChatRef& chat, ChatComposer& composer, QObject* parent = nullptr);

    // What makes each screen's voice chat and call; by default the plain services. The app (or a
    // test) puts its engines here before a screen opens; nullptr makers restore the default.
    using VoiceChatMaker = std::function<VoiceChat*(QObject* parent)>;
    using VoiceCallMaker = std::function<VoiceCall*(QObject* parent)>;
    static void setMakers(VoiceChatMaker voice, VoiceCallMaker call);

    VoiceChat& voice() const { return *m_voice; }
    VoiceCall& call() const { return *m_call; }

    void toggleDictation();
    // The composer's text while dictating: what was there, one space, what was said.
    static QString dictated(const QString& base, const QString& said);
    bool canCall() const;
    void toggleCall();
    // The More menu's entry: "Hang up" while a call runs, else "Call".
    QString callMenuLabel() const;
    // The strips.
    bool showsVoiceStrip() const;
    bool showsCallStrip() const;
    static QString voiceStatusText() { return QStringLiteral("LISTENING · CLICK DONE, THEN EDIT OR SEND"); }
    QString callStatusText() const;
    // The call strip's second line: what is asked, else the assistant's words, else the user's.
    QString callDetailText() const;
    enum class Detail
    {
        none,
        asking,
        caption,
        heard,
    };
    Detail callDetail() const;

    // The screen's phases: leaving stops both at once; the background stops dictation and hangs a
    // running call up later unless the app comes back first.
    void stopAll();
    void wentToBackground();
    void cameBack();

    ChatAlert& voiceError() const { return *m_voiceError; }
    ChatAlert& callError() const { return *m_callError; }

Q_SIGNALS:
    void changed();

private:
    ChatRef& m_chat;
    ChatComposer& m_composer;
    VoiceChat* m_voice = nullptr;
    QString m_dictationBase;
    VoiceCall* m_call = nullptr;
    ChatAlert* m_voiceError = nullptr;
    ChatAlert* m_callError = nullptr;
    quint64 m_hangUp = 0;
};
