#pragma once

#include "platform/Badge.h"

#include <QDBusConnection>
#include <QString>

// The launcher-entry signal that docks and launchers listen for (com.canonical.Unity.LauncherEntry
// Update, naming our desktop entry). A broadcast: where nothing listens, nothing happens.
class UnityBadge final : public Badge
{
    Q_OBJECT
public:
    static constexpr char kObjectPath[] = "/com/canonical/unity/launcherentry/dunmere";
    static constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";

    explicit UnityBadge(const QDBusConnection& connection,
                        QString appUri = QStringLiteral("application://dunmere.desktop"),
                        QObject* parent = nullptr);

    void setCount(int count) override;
    int count() const override { return m_count; }

private:
    QDBusConnection m_connection;
    QString m_appUri;
    int m_count = 0;
};
