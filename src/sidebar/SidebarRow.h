#pragma once

#include "core/MacSession.h"
#include "core/Session.h"
#include "main/TerminalRef.h"
#include "main/Usage.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// One row of the sidebar's list as built from the current inputs: a section heading, a usage
// strip, the search field, a chat or shell of a section, a group of the "All sessions" tree, an
// entry of that tree, or a sentence standing in for rows (no match, nothing to list). Its id tells
// it apart from its siblings across rebuilds, so a chat keeps its row while its fields change.
struct SidebarRow
{
    enum class Kind
    {
        heading,     // text: "Usage", "On <name>", "This phone", "Your chats"
        usage,       // payload Usage; text: the base's name in upper case, or empty with one base
        search,      // the search field
        chat,        // payload Session
        shell,       // payload TerminalRef
        allSessions, // text "All sessions"; count; groupKey: the base id
        folder,      // text: the folder's name; count; groupKey: base id + "/" + name
        treeChat,    // payload Session; date; pinned
        treeMac,     // payload MacSession; date
        treeShell,   // payload TerminalRef; date; pinned as stored
        noMatch,     // text: "No titles match “<q>”."
        empty,       // text: the description under "No Sessions"
    };
    using Payload = std::variant<std::monostate, Session, TerminalRef, MacSession, Usage>;

    Kind kind = Kind::heading;
    QString id;
    QString text;
    // The base whose section, group or usage report this is ("phone" for the phone's chats).
    QString baseId;
    QString groupKey;
    int count = 0;
    bool open = false;
    bool pinned = false;
    // A row of a section's user order, which the user may drag within its section.
    bool draggable = false;
    QDateTime date;
    // Usage rows: "<n>h old" when the numbers are old.
    std::optional<QString> staleness;
    Payload payload;

    const Session* session() const { return std::get_if<Session>(&payload); }
    const TerminalRef* terminal() const { return std::get_if<TerminalRef>(&payload); }
    const MacSession* mac() const { return std::get_if<MacSession>(&payload); }
    const Usage* usage() const { return std::get_if<Usage>(&payload); }

    bool isGroup() const { return kind == Kind::allSessions || kind == Kind::folder; }
    bool isTreeItem() const
    {
        return kind == Kind::treeChat || kind == Kind::treeMac || kind == Kind::treeShell;
    }
    // The title a search compares and a reader hears: the chat's, shell's or agent session's.
    QString title() const;
    // Agent sessions in use elsewhere can be neither opened nor acted on.
    bool inUse() const;

    bool operator==(const SidebarRow&) const = default;
};

// A row and the rows under it (a section's rows, a group's folders, a folder's entries).
struct SidebarNode
{
    SidebarRow row;
    QList<SidebarNode> children;

    bool operator==(const SidebarNode&) const = default;
};
