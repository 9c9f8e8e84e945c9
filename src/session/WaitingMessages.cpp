#include "session/WaitingMessages.h"

#include <QSet>

#include <algorithm>

bool WaitingMessages::contains(const QUuid& id) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [&id](const auto& item) { return item.first == id; });
}

bool WaitingMessages::takeEcho(const QString& text)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].second == text) {
            m_items.removeAt(i);
            return true;
        }
    }
    return false;
}

bool WaitingMessages::settle(const QList<StreamMessage>& messages)
{
    if (m_items.isEmpty())
        return false;
    // From the newest back, and only as far as the oldest waiting message: a reply seen on the way
    // stands after every message found behind it.
    QSet<QUuid> unanswered;
    bool replied = false;
    qsizetype found = 0;
    for (qsizetype i = messages.size() - 1; i >= 0 && found < m_items.size(); --i) {
        const StreamMessage& m = messages[i];
        if (m.role == MessageRole::stdout) {
            replied = true;
        } else if (m.role == MessageRole::stdin && contains(m.id)) {
            ++found;
            if (!replied)
                unanswered.insert(m.id);
        }
    }
    return m_items.removeIf([&unanswered](const auto& item) { return !unanswered.contains(item.first); }) > 0;
}
