#pragma once

#include "core/ChatEnums.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One message of a chat, oldest first in a chat's list; also the element of the saved history
// files. All five keys are always written and all five are required when reading.
struct StreamMessage
{
    QUuid id;
    MessageRole role = MessageRole::system;
    QString text;
    QDateTime timestamp;
    // Raw image bytes; base64 text on disk.
    QList<QByteArray> images;

    // A new message with a fresh id, stamped now (from the shared scheduler's clock).
    static StreamMessage make(MessageRole role, const QString& text, const QList<QByteArray>& images = {});

    // `timestamp` is seconds since 1 January 2001 (a number), `id` the upper-case UUID text.
    static std::optional<StreamMessage> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    // A JSON array of messages; one unreadable element fails the whole list.
    static std::optional<QList<StreamMessage>> listFromJson(const QByteArray& bytes);
    static std::optional<QList<StreamMessage>> listFromJson(const QJsonArray& array);
    static QByteArray listToJson(const QList<StreamMessage>& messages);

    bool operator==(const StreamMessage&) const = default;
};

// The text form of an id: the standard form in upper case, without braces.
QString uuidText(const QUuid& id);
// Reads the standard 36-character form (either case); nothing for anything else.
std::optional<QUuid> uuidFromText(const QString& text);
