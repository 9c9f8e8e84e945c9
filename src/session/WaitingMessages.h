#pragma once

#include "core/StreamMessage.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

// The user's messages sent from a chat's screen that its home base has not shown it has: kept in
// the stream's outbox while there is no socket, and on their way until the base repeats them. The
// base's repetition, a reply after the message, or a history that holds it in its own place ends
// the wait.
class WaitingMessages
{
public:
    void add(const QUuid& id, const QString& text) { m_items.append({id, text}); }
    bool isEmpty() const { return m_items.isEmpty(); }
    qsizetype size() const { return m_items.size(); }
    bool contains(const QUuid& id) const;

    // The base repeated a user message: the oldest waiting one with that text has arrived. Whether
    // one was waiting.
    bool takeEcho(const QString& text);
    // Against the chat's messages as they now stand: a message that is gone (the history took its
    // place) or that a reply follows has arrived. Whether any stopped waiting.
    bool settle(const QList<StreamMessage>& messages);
    void clear() { m_items.clear(); }

private:
    QList<QPair<QUuid, QString>> m_items;
};
