#pragma once

#include "core/Session.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A small record of every listed chat, kept in the standard defaults under "sessionCache", from
// which the main window rebuilds its chat list at start before any home base has answered.
class SessionCache
{
public:
    SessionCache() = delete;

    // The cached record of one chat.
    struct Entry
    {
        // The home base id, or "phone" for a phone-alone chat.
        QString baseId;
        QString remoteId;
        QString title;
        // "claude" or "grok".
        QString kind;
        std::optional<QString> path;
        std::optional<QString> branch;
        // Only phone-alone chats keep their model and effort here.
        std::optional<QString> model;
        std::optional<QString> effort;

        static std::optional<Entry> fromJson(const QJsonObject& object);
        // Optional keys are written only when set.
        QJsonObject toJson() const;

        bool operator==(const Entry&) const = default;
    };

    // The cached chats in stored order; none when nothing is stored or it cannot be read.
    static QList<Session> load();
    // Replaces the cache with the entries of the given chats, in order.
    static void save(const QList<Session>& sessions);

    // A chat rebuilt from its entry and its history file; everything else starts empty.
    static Session session(const Entry& entry);
};
