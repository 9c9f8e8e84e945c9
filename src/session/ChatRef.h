#pragma once

#include "core/Session.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ContentModel;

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

Q_SIGNALS:
    // The chat differs from what the last signal saw (any field, its messages included), or it left
    // the list.
    void changed();

private:
    void listChanged();

    ContentModel& m_content;
    QString m_key;
    QList<StreamMessage> m_messages;
    std::optional<Session> m_seen;
};
