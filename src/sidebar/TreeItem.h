#pragma once

#include "core/MacSession.h"
#include "core/Session.h"
#include "main/TerminalRef.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One entry of a home base's "All sessions" tree: a chat the base lists (shown as pinned), an agent
// session the base found on its own machine, or a shell, pinned or not.
struct TreeItem
{
    enum class Kind
    {
        pinned,
        mac,
        shell,
    };

    Kind kind = Kind::pinned;
    Session session;      // pinned
    MacSession mac;       // mac
    TerminalRef terminal; // shell

    static TreeItem pinnedChat(const Session& session) { return {Kind::pinned, session, {}, {}}; }
    static TreeItem macSession(const MacSession& mac) { return {Kind::mac, {}, mac, {}}; }
    static TreeItem shell(const TerminalRef& terminal) { return {Kind::shell, {}, {}, terminal}; }

    // "chat:<chat key>", "mac:<session id>" or "term:<base id>/<shell id>".
    QString id() const;
    // When it was last active: the chat's last activity, the agent session's last change (the
    // distant past when unreadable), the shell's start (now when unknown).
    QDateTime date(const QDateTime& now) const;
    // The project folder it is filed under.
    QString folderName() const;
    QString title() const;
    // "CLAUDE", "GROK" or "SHELL", as the tree row shows it.
    QString kindLabel() const;

    bool operator==(const TreeItem&) const = default;
};

// One folder of the tree: its items newest first.
struct TreeFolder
{
    QString name;
    QList<TreeItem> items;

    bool operator==(const TreeFolder&) const = default;
};

// The folder a working path is filed under: its last component, with a branch mark (" ⎇ …") cut
// off; "Other" without a path.
QString folderName(const std::optional<QString>& path);
// The folder an agent session is filed under: its project's, also when it works in a worktree.
QString folderName(const MacSession& mac);
