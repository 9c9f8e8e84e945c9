#include "session/ChatRef.h"

#include "main/ContentModel.h"

ChatRef::ChatRef(ContentModel& content, const QString& chatKey, QObject* parent)
    : QObject(parent), m_content(content), m_key(chatKey)
{
    // Whatever the list still carries of the chat's messages is where the screen starts.
    if (const std::optional<Session> listed = m_content.session(m_key))
        m_messages = listed->messages;
    m_seen = get();
    connect(&content, &ContentModel::sessionsChanged, this, &ChatRef::listChanged);
}

std::optional<Session> ChatRef::get() const
{
    std::optional<Session> chat = m_content.session(m_key);
    if (chat)
        chat->messages = m_messages;
    return chat;
}

bool ChatRef::update(const std::function<void(Session&)>& edit)
{
    std::optional<Session> chat = get();
    if (!chat)
        return false;
    edit(*chat);
    m_messages = chat->messages;
    m_content.replaceSession(m_key, *chat);
    // The list does not announce a change of messages alone.
    listChanged();
    return true;
}

bool ChatRef::appendSystemMessage(const QString& text)
{
    return update([&text](Session& s) { s.messages.append(StreamMessage::make(MessageRole::system, text)); });
}

void ChatRef::listChanged()
{
    std::optional<Session> now = get();
    if (now == m_seen)
        return;
    m_seen = std::move(now);
    Q_EMIT changed();
}
