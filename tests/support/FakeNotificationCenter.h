#pragma once

#include "platform/NotificationCenter.h"

#include <QList>
#include <QMap>
#include <QPointer>

#include <optional>

// Records what the app shows and takes away; a test answers the authorization request and clicks.
class FakeNotificationCenter final : public NotificationCenter
{
    Q_OBJECT
public:
    explicit FakeNotificationCenter(QObject* parent = nullptr);

    void requestAuthorization(QObject* context, AuthorizationCallback done) override;
    void post(const UserNotification& notification) override;
    void withdraw(const QString& identifier) override;

    // Every post in order, and what is on screen now by identifier.
    QList<UserNotification> posted() const { return m_posted; }
    QMap<QString, UserNotification> shown() const { return m_shown; }
    QStringList withdrawn() const { return m_withdrawn; }
    int authorizationRequests() const { return m_requests; }

    // Requests wait for answerAuthorization() unless an automatic answer is set.
    void setAutomaticAnswer(const std::optional<bool>& granted) { m_automatic = granted; }
    void answerAuthorization(bool granted);
    // A click on the shown notification of that identifier; false when none is shown.
    bool click(const QString& identifier);

private:
    struct Waiting
    {
        QPointer<QObject> context;
        AuthorizationCallback done;
    };

    QList<UserNotification> m_posted;
    QMap<QString, UserNotification> m_shown;
    QStringList m_withdrawn;
    int m_requests = 0;
    std::optional<bool> m_automatic;
    QList<Waiting> m_waiting;
};
