#pragma once

#include "core/Session.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ContentModel;

// What became of a chat's messages, in the terms of the change itself, so that a view applies
// exactly that.
struct MessageChange
{
    enum class Kind
    {
        // Anything else: the list is to be read again.
        reset,
        // Messages were added at the end, from index `from`.
        appended,
        // The messages from index `from` on were replaced (a reply growing in place): `removed`
        // went, the rest of the list is new.
        tailReplaced,
        // `count` messages were put in front (an older page).
        prepended,
    };
    Kind kind = Kind::reset;
    qsizetype from = 0;
    qsizetype removed = 0;
    qsizetype count = 0;
};

// The chat screen's hold on one chat. The main window's list owns the chat's record (title, state,
// settings) and keeps no messages; the screen keeps the chat's messages here for as long as it is
// open. get() puts the two together, afresh for every decision, and update() writes the record
// back to the list in one step and keeps the messages, so the main window's refresh and the screen
// never work on two copies. Every late answer goes through here too: a chat that left the list
// meanwhile is simply not found, and nothing is written.
class ChatRef : public QObject
{
    Q_OBJECT
public:
    ChatRef(ContentModel& content, const QString& chatKey, QObject* parent = nullptr);

    const QString& key() const { return m_key; }
    ContentModel& content() const { return m_content; }

    // The chat as listed now, with the screen's messages; nothing when it left the list.
    std::optional<Session> get() const;
    const QList<StreamMessage>& messages() const { return m_messages; }
    // Applies edit to the chat and writes it back; false when the chat is not listed.
    bool update(const std::function<void(Session&)>& edit);
    // Appends a notice of this computer's own (a new id, role system, stamped now, no images) at the
    // end of the chat's messages.
    bool appendSystemMessage(const QString& text);
    // Replaces the messages from index `from` on with `tail`, and nothing else: the chat's list is
    // not written. The way a reply snapshot lands. changed() follows only when the number of
    // messages changed.
    bool replaceMessagesFrom(qsizetype from, const QList<StreamMessage>& tail);
    // The chat was active at `at`. The list (and the sidebar that shows it) hears of it at once when
    // it last heard more than kActivityInterval ago, else once at the end of that interval: a reply
    // streaming many frames a second does not rebuild the list for each.
    void touch(const QDateTime& at);
    static constexpr std::chrono::milliseconds kActivityInterval{300};

Q_SIGNALS:
    // The chat differs from what the last signal saw (any field but the time it was last active,
    // which the screen does not show; its messages included), or it left the list.
    void changed();
    // The messages changed, as told; emitted before changed().
    void messagesChanged(const MessageChange& change);

private:
    void listChanged();
    void messagesWereSet(const MessageChange& change);
    void writeActivity();

    ContentModel& m_content;
    QString m_key;
    QList<StreamMessage> m_messages;
    // The chat's record as the last signal saw it, without messages.
    std::optional<Session> m_seen;
    bool m_seenValid = false;
    std::optional<QDateTime> m_activity;
    bool m_activityWait = false;
};
