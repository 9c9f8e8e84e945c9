#pragma once

#include "core/StreamEvent.h"
#include "platform/TVSocket.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The frames of one stream that arrived and wait to be read, oldest first. A reply's stdout frames
// each carry the whole reply so far, and a base can send them faster than the window takes them in:
// of the snapshots of one chat that wait one after the other, only the newest is kept, so the cost
// of reading frames follows what the window shows, not what the base sent. Nothing else is dropped
// or reordered: a frame of another kind of the same chat keeps the snapshot before it (that
// snapshot lands first), and a frame whose kind and chat cannot be told at a glance keeps every
// snapshot before it.
class StreamBacklog
{
public:
    // A frame's kind and chat, read from its first keys without reading the rest.
    struct Glance
    {
        StreamEvent::Type type = StreamEvent::Type::ping;
        QString sessionId;
    };

    // The frame's kind and chat when the keys "type" and "sessionId" (or "type" alone, up to the
    // object's end) come before any other key whose value is not a plain string or number: the way
    // every base writes its frames. Nothing for anything else, an escaped key or value among those
    // read, or a frame that is not a JSON object; such a frame is read whole.
    static std::optional<Glance> glance(QStringView frame);

    // Adds a frame that arrived. A stdout snapshot replaces the last waiting snapshot of its chat
    // when no frame of that chat, and none whose chat is unknown, waits after it; the new one
    // waits at the end.
    void add(const WebSocketMessage& message);
    // The oldest waiting frame, which leaves the backlog.
    WebSocketMessage take();
    bool isEmpty() const { return m_waiting.isEmpty(); }
    qsizetype size() const { return m_waiting.size(); }
    void clear() { m_waiting.clear(); }

    // Snapshots replaced since the backlog was made: frames never read.
    qint64 replaced() const { return m_replaced; }

private:
    struct Waiting
    {
        WebSocketMessage message;
        std::optional<Glance> glance;
    };

    QList<Waiting> m_waiting;
    qint64 m_replaced = 0;
};
