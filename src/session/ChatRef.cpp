#include "session/ChatRef.h"

#include "main/ContentModel.h"
#include "platform/Scheduler.h"

namespace {

// How a list of messages became another, read from the ids at its two ends; the texts are not
// compared.
MessageChange changeBetween(const QList<StreamMessage>& before, const QList<StreamMessage>& after)
{
    MessageChange change;
    const qsizetype old = before.size();
    const qsizetype now = after.size();
    qsizetype prefix = 0;
    while (prefix < old && prefix < now && before[prefix].id == after[prefix].id)
        ++prefix;
    if (prefix == old && now > old) {
        change.kind = MessageChange::Kind::appended;
        change.from = old;
        change.count = now - old;
        return change;
    }
    if (prefix == 0 && now > old) {
        qsizetype suffix = 0;
        while (suffix < old && before[old - 1 - suffix].id == after[now - 1 - suffix].id)
            ++suffix;
        if (suffix == old) {
            change.kind = MessageChange::Kind::prepended;
            change.count = now - old;
            return change;
        }
    }
    return change;
}

// Whether two records of the chat differ in anything but the time it was last active. Nothing on
// the chat's screen shows that time (the sidebar's row does, and hears of it from the list), and a
// streaming reply moves it every few hundred milliseconds: those writes are not the screen's to
// redraw for.
bool chatRefSameButActivity(const std::optional<Session>& a, const std::optional<Session>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->lastActivity == b->lastActivity)
        return *a == *b;
    Session moved = *b;
    moved.lastActivity = a->lastActivity;
    return *a == moved;
}

} // namespace

ChatRef::ChatRef(ContentModel& content, const QString& chatKey, QObject* parent)
    : QObject(parent), m_content(content), m_key(chatKey)
{
    // Whatever the list still carries of the chat's messages is where the screen starts.
    if (const std::optional<Session> listed = m_content.session(m_key))
        m_messages = listed->messages;
    m_seen = m_content.session(m_key);
    m_seenValid = true;
    connect(&content, &ContentModel::sessionsChanged, this, &ChatRef::listChanged);
    // Another chat changing in place is none of this one's business.
    connect(&content, &ContentModel::sessionChanged, this, [this](const QString& key) {
        if (key == m_key)
            listChanged();
    });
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
    const bool sameMessages =
        chat->messages.constData() == m_messages.constData() && chat->messages.size() == m_messages.size();
    if (!sameMessages) {
        const MessageChange change = changeBetween(m_messages, chat->messages);
        m_messages = chat->messages;
        Q_EMIT messagesChanged(change);
    }
    // A write of the activity time to come is overtaken by this one.
    if (m_activity && chat->lastActivity >= *m_activity)
        m_activity.reset();
    chat->messages.clear();
    // The list does not announce a change of messages alone.
    if (!sameMessages)
        m_seenValid = false;
    m_content.replaceSession(m_key, *chat);
    listChanged();
    return true;
}

bool ChatRef::appendSystemMessage(const QString& text)
{
    return update([&text](Session& s) { s.messages.append(StreamMessage::make(MessageRole::system, text)); });
}

bool ChatRef::replaceMessagesFrom(qsizetype from, const QList<StreamMessage>& tail)
{
    if (!m_content.session(m_key))
        return false;
    from = std::clamp<qsizetype>(from, 0, m_messages.size());
    MessageChange change;
    change.kind =
        from == m_messages.size() ? MessageChange::Kind::appended : MessageChange::Kind::tailReplaced;
    change.from = from;
    change.removed = m_messages.size() - from;
    change.count = tail.size();
    if (change.removed == 0 && tail.isEmpty())
        return true;
    m_messages.resize(from);
    m_messages.append(tail);
    Q_EMIT messagesChanged(change);
    // A reply growing in its row changes nothing that the rest of the screen reads of the chat; a
    // message more or less may (what can be taken back, say).
    if (change.removed != change.count)
        Q_EMIT changed();
    return true;
}

void ChatRef::touch(const QDateTime& at)
{
    m_activity = at;
    if (m_activityWait)
        return;
    writeActivity();
    m_activityWait = true;
    Scheduler::shared().after(kActivityInterval, this, [this] {
        m_activityWait = false;
        if (m_activity)
            writeActivity();
    });
}

void ChatRef::writeActivity()
{
    const std::optional<QDateTime> at = std::exchange(m_activity, std::nullopt);
    if (!at)
        return;
    update([&at](Session& s) { s.lastActivity = *at; });
}

void ChatRef::listChanged()
{
    std::optional<Session> now = m_content.session(m_key);
    if (m_seenValid && chatRefSameButActivity(m_seen, now)) {
        m_seen = std::move(now);
        return;
    }
    m_seen = std::move(now);
    m_seenValid = true;
    Q_EMIT changed();
}
