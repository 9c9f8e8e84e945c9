#pragma once

#include "core/Session.h"
#include "main/TerminalRef.h"

#include <QString>

// One row of a home base's section in the sidebar: a chat, or a shell pinned among the chats. Its
// id ("chat:<chat key>", "term:<base id>/<shell id>") is what the user's saved row order holds.
struct AgentRow
{
    enum class Kind
    {
        chat,
        terminal,
    };

    Kind kind = Kind::chat;
    Session session;      // chat rows
    TerminalRef terminal; // shell rows

    static AgentRow chat(const Session& session) { return {Kind::chat, session, {}}; }
    static AgentRow shell(const TerminalRef& terminal) { return {Kind::terminal, {}, terminal}; }

    QString id() const;

    bool operator==(const AgentRow&) const = default;
};

// A shell's key among the unpinned shells: its base id, "/" and its id.
QString shellKey(const TerminalRef& terminal);

// A chat's row id: "chat:" and its chat key.
QString chatRowId(const Session& session);
