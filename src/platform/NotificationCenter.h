#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// A notification as the app describes it. The identifier is ours: posting again under the same
// identifier replaces the earlier notification, and withdrawing uses it too.
struct UserNotification
{
    QString identifier;
    // Shown as plain text, whatever characters they hold.
    QString title;
    QString body;
    // Handed back with a click on the notification.
    QVariantMap userInfo;
    bool sound = true;

    bool operator==(const UserNotification&) const = default;
};

// The desktop's notifications.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using AuthorizationCallback = std::function<void(bool granted)>;

    ~NotificationCenter() override;

    // Asks whether notifications can be shown; done gets the answer later, on the main thread,
    // unless context is gone by then.
    virtual void requestAuthorization(QObject* context, AuthorizationCallback done) = 0;
    // Shows a notification at once, replacing the one shown under the same identifier.
    virtual void post(const UserNotification& notification) = 0;
    // Takes away the notification of that identifier, shown or about to be shown.
    virtual void withdraw(const QString& identifier) = 0;

    // The process-wide centre. Tests install a fake one; nullptr restores the system one.
    static NotificationCenter& shared();
    static void setShared(NotificationCenter* center);

Q_SIGNALS:
    // The user clicked a notification of ours.
    void activated(const QString& identifier, const QVariantMap& userInfo);

protected:
    explicit NotificationCenter(QObject* parent = nullptr);
};
