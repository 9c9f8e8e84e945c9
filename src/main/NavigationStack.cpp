#include "main/NavigationStack.h"

#include <algorithm>

NavigationStack::NavigationStack(QObject* parent) : QObject(parent) {}

void NavigationStack::setPath(const QList<Route>& path)
{
    if (path == m_path)
        return;
    const bool hadChat = chatOnPath();
    m_path = path;
    Q_EMIT pathChanged();
    const bool hasChat = chatOnPath();
    if (hasChat != hadChat)
        Q_EMIT chatOnPathChanged(hasChat);
}

void NavigationStack::push(const Route& route)
{
    QList<Route> next = m_path;
    next.append(route);
    setPath(next);
}

void NavigationStack::pop()
{
    if (m_path.isEmpty())
        return;
    QList<Route> next = m_path;
    next.removeLast();
    setPath(next);
}

bool NavigationStack::chatOnPath() const
{
    return std::any_of(m_path.cbegin(), m_path.cend(), [](const Route& r) { return r.isChat(); });
}

std::optional<QString> NavigationStack::chatOnScreen() const
{
    if (m_path.isEmpty() || !m_path.last().isChat())
        return std::nullopt;
    return m_path.last().chatKey;
}
