#pragma once

#include "session/ScheduledItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class ChatAlert;
class ChatRef;
class ChatStream;

// The composer of a chat screen: its text (kept on this computer on every change and copied to the
// home base shortly after typing pauses, so other devices can show it), its images, and what leaves
// it: a message now, a message the base is to deliver later, a scheduled message taken back, and
// the last message taken back while its reply is stopped.
class ChatComposer : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPushDelay{800};
    static constexpr std::chrono::milliseconds kPushTimeout{10'000};
    static constexpr std::chrono::milliseconds kPendingDelay{500};
    // Another device's text is not taken while the user typed here within this much.
    static constexpr std::chrono::milliseconds kTypingWindow{2'000};
    static constexpr qsizetype kMaxImages = 4;

    ChatComposer(ChatRef& chat, ChatStream& stream, QObject* parent = nullptr);

    QString draft() const { return m_draft; }
    // Every change, whoever makes it, is saved here and (unless it is another device's text
    // arriving) pushed to the base 0.8 s after the last one.
    void setDraft(const QString& text);

    const QList<QByteArray>& attachments() const { return m_attachments; }
    // False when 4 images wait already.
    bool addAttachment(const QByteArray& jpeg);
    void removeAttachment(qsizetype index);

    // Not while the chat is at the desk; otherwise when there is text or an image.
    bool canSend() const;
    void send(const std::optional<QDateTime>& at = std::nullopt);
    void sendIfReady()
    {
        if (canSend())
            send();
    }
    // The "Send later" sheet.
    bool isScheduling() const { return m_scheduling; }
    QDateTime sendTime() const { return m_sendTime; }
    void setSendTime(const QDateTime& when);
    void openSendLater(bool resetTime);
    void confirmSendLater();
    void cancelSendLater();
    // Earliest first; equal times in the order they were added.
    QList<ScheduledItem> scheduled() const;
    void cancelScheduled(const ScheduledItem& item);

    // Stops the reply and takes the last message back into the composer.
    void stopReply();
    // Whether "Take back last message" is offered: the chat's base is known and it holds a message
    // of the user's.
    bool canTakeBack() const;
    // "Couldn't send".
    ChatAlert& sendError() const { return *m_sendError; }

    // The screen came into view: the stored draft, or another device's newer one, comes back, and a
    // message the main window queued for the chat goes out half a second later.
    void restore();
    // The screen went away: a queued message goes out at once.
    void flushPending();
    // The stream's side: a user message was delivered, another device typed.
    void delivered(const QString& text, qsizetype imageCount);
    void remoteDraft(const QString& text);

Q_SIGNALS:
    void changed();

private:
    void draftChanged();
    void pushDraft(const QString& text);
    void mergeBack(const QString& text, const QList<QByteArray>& images);

    ChatRef& m_chat;
    ChatStream& m_stream;
    ChatAlert* m_sendError = nullptr;
    QString m_draft;
    QDateTime m_lastTyped;
    std::optional<QString> m_remoteDraftText;
    quint64 m_push = 0;
    QList<QByteArray> m_attachments;
    QList<ScheduledItem> m_scheduled;
    bool m_scheduling = false;
    QDateTime m_sendTime;
    std::optional<QString> m_pending;
    quint64 m_pendingTimer = 0;
};
