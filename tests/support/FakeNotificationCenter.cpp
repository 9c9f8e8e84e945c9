#include "support/FakeNotificationCenter.h"

FakeNotificationCenter::FakeNotificationCenter(QObject* parent) : NotificationCenter(parent) {}

void FakeNotificationCenter::requestAuthorization(QObject* context, AuthorizationCallback done)
{
    ++m_requests;
    m_waiting.append({context, std::move(done)});
    if (m_automatic)
        answerAuthorization(*m_automatic);
}

void FakeNotificationCenter::answerAuthorization(bool granted)
{
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting& w : waiting) {
        if (w.done && w.context)
            w.done(granted);
    }
}

void FakeNotificationCenter::post(const UserNotification& notification)
{
    m_posted.append(notification);
    m_shown.insert(notification.identifier, notification);
}

void FakeNotificationCenter::withdraw(const QString& identifier)
{
    m_withdrawn.append(identifier);
    m_shown.remove(identifier);
}

bool FakeNotificationCenter::click(const QString& identifier)
{
    const auto it = m_shown.constFind(identifier);
    if (it == m_shown.cend())
        return false;
    Q_EMIT activated(identifier, it->userInfo);
    return true;
}
