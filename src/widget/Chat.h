#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonObject;

// The state marker of a chat row. The raw values are the urgency order: lower sorts first.
enum class Dot
{
    allow = 0,   // the agent waits for the user's Allow/Deny answer
    working = 1, // the agent is working
    open = 2,    // the chat still has open work
    none = 3,    // nothing pending
};

// Nothing for a raw value outside 0 to 3.
std::optional<Dot> dotFromRaw(int raw);

// The reply of GET /sessions as the widgets read it; one unreadable record spoils the whole reply.
struct SessionList
{
    struct Remote
    {
        QString id;
        QString kind;
        QString title;
        std::optional<QString> modelLabel;
        std::optional<QString> activity;
        // Milliseconds since 1970.
        std::optional<double> replyAt;
        std::optional<bool> open;
        std::optional<QString> note;

        static std::optional<Remote> fromJson(const QJsonObject& object);
    };

    QList<Remote> sessions;

    static std::optional<SessionList> fromJson(const QJsonObject& object);
};

// One chat row of the agents widget and of the stack's agents screen.
struct Chat
{
    // The app's chat key: the remote id on the base "mac", else base id, "/", remote id.
    QString id;
    QString title;
    // The model label, or the kind's name, upper-cased.
    QString badge;
    Dot dot = Dot::none;
    // A one-line remark from the home base; never kept when the dot is `none`.
    std::optional<QString> note;
    // The last reply, in UTC.
    std::optional<QDateTime> at;

    // The row of one record from the base with that id. Never fails.
    static Chat fromRemote(const SessionList::Remote& remote, const QString& baseId);

    bool operator==(const Chat&) const = default;
};
