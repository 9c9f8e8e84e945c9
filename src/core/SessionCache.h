#pragma once

#include "core/Session.h"
#include "platform/LaunchReadAhead.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A small record of every listed chat, kept in the standard defaults under "sessionCache", from
// which the main window rebuilds its chat list at start before any home base has answered. It
// holds each chat's metadata only: a chat's messages are read when a screen shows them
// (ChatHistory::load), so nothing read at start grows with the history on disk.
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

    // The cached chats in stored order, without messages; none when nothing is stored or it cannot
    // be read. A save still on its way to the store is seen.
    static QList<Session> load();
    // Replaces the cache with the entries of the given chats, in order, when they differ from the
    // ones stored. Returns at once: the entries are encoded and stored off the main thread, and of
    // several saves in a row only the newest is written.
    static void save(const QList<Session>& sessions);
    // Stores a save still on its way, then waits until the store has it on disk. The app calls it
    // when quitting.
    static void flush();

    // At launch, reads the settings file and decodes the chats it caches on a thread of its own
    // while the application object is made, where the GUI thread would otherwise do both when the
    // first window asks for them: a long-used app caches thousands of chats. Made before the
    // standard store is first used; that store and the first load() take what it read, unless the
    // file or the cache changed meanwhile, and wait for it while it reads. Waits for its thread
    // when destroyed.
    class ReadAhead
    {
    public:
        ReadAhead();
        ReadAhead(const ReadAhead&) = delete;
        ReadAhead& operator=(const ReadAhead&) = delete;

    private:
        std::optional<LaunchReadAhead> m_thread;
    };

    // The entry a chat is cached as.
    static Entry entry(const Session& session);
    // A chat rebuilt from its entry; everything else, its messages included, starts empty.
    static Session session(const Entry& entry);
};
