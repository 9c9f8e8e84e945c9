#pragma once

#include "core/ModelOption.h"
#include "core/StreamEvent.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The on-device agent of one phone-alone chat. The chat stream client hands such a chat's events
// to it instead of a socket, and everything the agent says comes back as stream events of the chat
// (status, stdout, permission, permissionDone) through onEvent. The phone subsystem provides the
// implementation and registers it with PhoneAgentRegistry at start; core only knows this surface.
class PhoneAgent : public QObject
{
    Q_OBJECT
public:
    using EventHandler = std::function<void(const StreamEvent&)>;

    explicit PhoneAgent(QObject* parent = nullptr) : QObject(parent) {}
    ~PhoneAgent() override;

    // Every event of the agent goes through this callback, on the main thread. The chat stream
    // client sets it when it attaches and clears it (an empty function) when it lets go.
    void setOnEvent(EventHandler handler) { m_onEvent = std::move(handler); }
    bool hasOnEvent() const { return bool(m_onEvent); }

    // A user message with images (base64 JPEG texts). Ignored while a turn runs; otherwise
    // appended to the history, a status connected/"working" is emitted before returning and the
    // turn starts; the reply follows through onEvent.
    virtual void send(const QString& text, const QList<QString>& images) = 0;
    // Denies every waiting permission ask (permissionDone for each), cancels the running turn and
    // emits status connected/"idle".
    virtual void cancel() = 0;
    // Answers one permission ask and emits permissionDone for it (also when nothing waited).
    virtual void answer(const QString& requestId, bool allow) = 0;

protected:
    void emitEvent(const StreamEvent& event)
    {
        // A copy, so a handler that replaces itself does not pull the function out from under us.
        const EventHandler handler = m_onEvent;
        if (handler)
            handler(event);
    }

private:
    EventHandler m_onEvent;
};

// The phone agents of phone-alone chats, one per session id. The phone subsystem registers how to
// make one; until it does there are none. Main thread only.
class PhoneAgentRegistry
{
public:
    using Maker = std::function<std::shared_ptr<PhoneAgent>(const QString& sessionId)>;

    // Installs the maker (an empty function removes it). Agents made so far stay.
    static void setMaker(Maker maker);
    // The agent of a chat, made on first ask; nullptr when no maker is registered or it made none.
    static std::shared_ptr<PhoneAgent> agent(const QString& sessionId);
    // An agent registered by hand (for a chat restored by the phone subsystem, or a test double).
    static void add(const QString& sessionId, std::shared_ptr<PhoneAgent> agent);
    // Forgets a chat's agent; whoever still holds it keeps it alive until they let go.
    static void remove(const QString& sessionId);
    // Forgets every agent and the maker.
    static void reset();
};

// The models a phone-alone chat can use, first the default one. Built once, never changed.
const QList<ModelOption>& phoneModels();
