#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// What the user is doing now, in the form another device would need to continue it: an activity
// type and its details.
struct UserActivity
{
    QString type;
    QString title;
    QVariantMap userInfo;

    bool operator==(const UserActivity&) const = default;
};

// Keeps the current user activity. This desktop hands activities to no other device, so it is
// recorded here for whoever wants to know.
class ActivityCenter : public QObject
{
    Q_OBJECT
public:
    explicit ActivityCenter(QObject* parent = nullptr);

    std::optional<UserActivity> current() const { return m_current; }
    // Makes an activity current; the same one again changes nothing.
    void becomeCurrent(const UserActivity& activity);
    // Ends the current activity if it is of that type (any type when empty).
    void resignCurrent(const QString& type = {});
    // Hands an activity to whoever continues activities in this app (the main window's link
    // handling), as the platform would when another device passes one over.
    void continueActivity(const UserActivity& activity);

    static ActivityCenter& shared();

Q_SIGNALS:
    void continuationRequested(const UserActivity& activity);

private:
    std::optional<UserActivity> m_current;
};
