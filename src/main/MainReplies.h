#pragma once

#include "core/MacSession.h"
#include "main/RemoteSession.h"
#include "main/TerminalRef.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The other records of the main window's requests to a home base. Each reads one whole reply body
// (decode) or writes one request body (toJson); one unreadable row fails a whole list.

// GET /sessions.
struct SessionList
{
    QList<RemoteSession> sessions;

    static std::optional<SessionList> fromJson(const QJsonObject& object);
    static std::optional<SessionList> decode(const QByteArray& body);
    QJsonObject toJson() const;
};

// GET /terminals. The shells come without a base id; the caller fills it in.
struct TerminalList
{
    QList<TerminalRef> terminals;

    static std::optional<TerminalList> fromJson(const QJsonObject& object);
    static std::optional<TerminalList> decode(const QByteArray& body);
};

// GET /mac-sessions.
struct MacSessionList
{
    QList<MacSession> sessions;

    static std::optional<MacSessionList> fromJson(const QJsonObject& object);
    static std::optional<MacSessionList> decode(const QByteArray& body);
};

// The sentence a home base gives when it refuses an action.
struct ErrorBody
{
    QString error;

    static std::optional<ErrorBody> fromJson(const QJsonObject& object);
    static std::optional<ErrorBody> decode(const QByteArray& body);
};

// One line of a transcript sent for naming: role "stdout" (the agent) or "stdin" (the user).
struct NamingLine
{
    QString role;
    QString text;

    QJsonObject toJson() const;
};

// The body of POST /sessions/<id>/name, oldest line first.
struct NamingAsk
{
    QList<NamingLine> history;

    QJsonObject toJson() const;
};

// The answer to POST /sessions/<id>/name.
struct NamingReply
{
    std::optional<QString> title;
    std::optional<QString> error;

    static std::optional<NamingReply> fromJson(const QJsonObject& object);
    static std::optional<NamingReply> decode(const QByteArray& body);
};

// GET /sessions/<id>/branch: how the chat's branch stands against the branch it came from.
// Closing a chat needs only base, ahead and dirty (fromJson, decode); the chat screen's branch
// menu needs the whole answer (decodeComplete): every field but pr.
struct BranchStatus
{
    QString branch;
    QString base;
    // Commits on the chat's branch that `base` lacks.
    qint64 ahead = 0;
    // Commits on `base` that the chat's branch lacks.
    qint64 behind = 0;
    // Uncommitted files in the chat's worktree.
    qint64 dirty = 0;
    // A pull request can be opened.
    bool remote = false;
    // Present while a pull request is open.
    std::optional<QString> pr;

    static std::optional<BranchStatus> fromJson(const QJsonObject& object);
    static std::optional<BranchStatus> decode(const QByteArray& body);
    static std::optional<BranchStatus> decodeComplete(const QByteArray& body);

    bool operator==(const BranchStatus&) const = default;
};
