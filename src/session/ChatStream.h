#pragma once

#include "core/PermissionRequest.h"
#include "core/ReconnectingStream.h"
#include "core/StreamEvent.h"
#include "session/StreamedReply.h"
#include "session/WaitingMessages.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ChatRef;
class WebSocketClient;

// A chat's live event stream while its screen is open: the WebSocket /sessions/<id> of its home
// base, or for a phone-alone chat the on-device phone agent plugged into the same client. Every
// event becomes a change of the chat or of the screen: the reply grows in place, user messages typed
// elsewhere appear, the agent's working state, permission asks (and their notification), and
// another device's composer text. A lost socket is reopened after 1 s, doubling to 30 s, for as
// long as the screen is open; any event brings the wait back to 1 s.
class ChatStream : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstWait = ReconnectingStream::kFirstWait;
    static constexpr std::chrono::milliseconds kLongestWait = ReconnectingStream::kLongestWait;
    // A user message the stream repeats within this much of one shown already is its echo.
    static constexpr std::chrono::milliseconds kEchoWindow{2'000};

    explicit ChatStream(ChatRef& chat, QObject* parent = nullptr);
    ~ChatStream() override;

    WebSocketClient& client() const { return *m_client; }

    // Opens the stream, or attaches the phone agent; replaces an open one.
    void connect();
    // Opens it unless it is open, opening or waiting to reopen.
    void connectIfClosed();
    // The wait before the next reopening.
    std::chrono::milliseconds reconnectDelay() const;

    // What the screen shows of the agent.
    const QList<PermissionRequest>& permissions() const { return m_permissions; }
    bool isAwaitingReply() const { return m_awaitingReply; }
    bool isTurnBusy() const { return m_turnBusy; }
    bool dropsReplies() const { return m_dropReplies; }
    // The typing row shows while a reply is awaited or the agent works, and no ask waits.
    bool isTypingVisible() const { return (m_awaitingReply || m_turnBusy) && m_permissions.isEmpty(); }
    void setAwaitingReply(bool awaiting);
    void setTurnBusy(bool busy);
    void setDropReplies(bool drop);

    // The stream failed and nothing has come from the base since: the screen says it reconnects.
    bool isReconnecting() const { return m_reconnecting; }
    // The user's messages that have not reached the base yet, and one sent from this screen.
    const WaitingMessages& waiting() const { return m_waiting; }
    void addWaiting(const QUuid& id, const QString& text);

    // Sends an event on the stream (or to the phone agent), kept until the socket is back.
    void send(const StreamEvent& event);
    // A card's answer: the reply goes out and the card goes at once.
    void answer(const QString& requestId, bool allow);
    // The chat went to automatic approval: every open ask goes; a phone agent's asks are allowed
    // first, so its turn does not wait forever.
    void autoApproved();

    // Applies one event of the stream.
    void handle(const StreamEvent& event);
    // Messages came in from elsewhere (the history, the saved file): the last snapshot is merged
    // again when the user's last message is no longer the one it was merged against.
    void mergeAgain();
    // The newest reply, from the snapshots to what the transcript draws.
    StreamedReply& reply() { return m_reply; }
    const StreamedReply& reply() const { return m_reply; }

Q_SIGNALS:
    void changed();
    // The agent finished its turn (busy went from true to false).
    void turnEnded();
    // The composer's side of the stream: a delivered user message, and another device's text.
    void delivered(const QString& text, qsizetype imageCount);
    void remoteDraftReceived(const QString& text);
    // The newest reply shows another frame: sent just before the chat's messages take the message
    // that holds it.
    void replyFramed(const StreamFrame& frame);

private:
    void scheduleReconnect();
    void reconnectIfNeeded();
    void handleStdout(const StreamEvent& event);
    void applyStdout(const StreamEvent& event);
    void replaceMessages(const ReplyMerge& merge);
    void flushStdout();
    void handleStdin(const StreamEvent& event);
    void handleStatus(const StreamEvent& event);
    void handlePermission(const StreamEvent& event);
    void handlePermissionDone(const StreamEvent& event);
    void becameIdle();
    void namePhoneChat();
    void setReconnecting(bool reconnecting);
    void settleWaiting();

    ChatRef& m_chat;
    WebSocketClient* m_client = nullptr;
    QList<PermissionRequest> m_permissions;
    bool m_awaitingReply = false;
    bool m_turnBusy = false;
    bool m_dropReplies = false;
    bool m_reconnecting = false;
    WaitingMessages m_waiting;
    StreamedReply m_reply;
    // The last snapshot's images, and when it came.
    QList<QByteArray> m_mergedImages;
    QDateTime m_mergedAt;
    bool m_stdoutWaits = false;
    std::optional<StreamEvent> m_pendingStdout;
};
