#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A shell on a home base, as GET /terminals lists it and POST /terminals creates it.
struct TerminalRef
{
    // Not on the wire: the id of the base that listed or created the shell, filled in after reading.
    QString baseId;
    QString id;
    QString title;
    std::optional<QString> path;
    std::optional<QDateTime> startedAt;

    // Reads `id`, `title`, `path` and `startedAt` (milliseconds since 1970); baseId is "mac".
    static std::optional<TerminalRef> fromJson(const QJsonObject& object);
    // The wire form (without baseId).
    QJsonObject toJson() const;

    bool operator==(const TerminalRef&) const = default;
};
