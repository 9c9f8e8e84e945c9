#pragma once

#include "core/KeyedRows.h"
#include "core/StreamMessage.h"
#include "session/StreamedReply.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>

class ChatRef;
class ChatStream;
struct MessageChange;

// The rows of a chat's transcript for its list view: one row per message, in order, and while the
// agent works (and no ask waits) a last "typing" row. It only translates the chat's messages into
// row changes: a reply growing in place replaces its last row, a page of older history inserts
// rows at the top, and rows that kept their place keep their index. The chat says what changed; the
// rows follow exactly that, and only a change it cannot name is compared message by message. An
// agent message's text is shown cleaned of its terminal's noise; the cleaned text is kept per
// message until it changes. The reply streaming in shows the text of its frame, which the stream
// sends before the message that holds it arrives.
class TranscriptModel : public KeyedRows<QAbstractListModel>
{
    Q_OBJECT
public:
    enum Role
    {
        // The text to show: cleaned for the agent, as written for everyone else.
        DisplayTextRole = Qt::UserRole + 1,
        // MessageRole as an int, or -1 for the typing row.
        MessageRoleRole,
        ImageCountRole,
        IdRole,
    };

    TranscriptModel(ChatRef& chat, ChatStream& stream, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Who a row's words are from, as a screen reader says it before them ("You", "Agent").
    static QString speakerOf(MessageRole role);

    bool isTypingRow(int row) const;
    // The message of a row; nullptr for the typing row or a row out of range.
    const StreamMessage* message(int row) const;
    QString displayText(int row) const;
    int messageCount() const { return int(m_messages.size()); }
    bool isTypingVisible() const { return m_typing; }
    // What the typing row says: the agent works, or the user's message has not reached the base
    // (on its way, or waiting for the stream to come back). Only a working agent's dots move.
    QString typingLabel() const;
    bool isTypingMoving() const;

Q_SIGNALS:
    // Rows were added at the end or the typing row appeared: the view follows the newest.
    void grew();

private:
    void sync();
    void applyChange(const MessageChange& change);
    void syncTyping();
    void syncTypingLabel();

    ChatRef& m_chat;
    ChatStream& m_stream;
    QList<StreamMessage> m_messages;
    bool m_typing = false;
    QString m_typingLabel;
    // Cleaned agent texts by message id, with the text they were made from.
    mutable QHash<QUuid, QPair<QString, QString>> m_cleaned;
    // The last frame of the reply streaming in.
    StreamFrame m_frame;
};
