#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The whole thread behind a mail or message row (the reply of POST /mission/read).
struct MissionThread
{
    // One message of the thread.
    struct Line
    {
        // Sent by the user.
        bool me = false;
        std::optional<QString> who;
        // A display label of the time.
        QString when;
        QString text;
        std::optional<QList<qint64>> photos;

        bool operator==(const Line&) const = default;
    };

    QString kind;
    std::optional<bool> group;
    QList<Line> messages;
    QString body;
    std::optional<QString> html;

    static std::optional<MissionThread> fromJson(const QJsonObject& object);
    static std::optional<MissionThread> decode(const QByteArray& body);
};
