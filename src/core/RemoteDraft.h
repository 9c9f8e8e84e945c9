#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Composer text typed for a chat on another device, as the home base's chat record carries it.
struct RemoteDraft
{
    QString text;
    // When it was saved, milliseconds since 1970.
    qint64 at = 0;
    // The installation id of the device it was typed on.
    QString from;

    static std::optional<RemoteDraft> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const RemoteDraft&) const = default;
};
