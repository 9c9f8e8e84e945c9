#pragma once

#include <QString>

// One action a sidebar row offers in its context menu (the swipe actions of a touch list).
struct SidebarAction
{
    enum class Kind
    {
        nameChat,   // "Name from context"
        deleteChat, // "Delete"
        closeChat,  // "Close", and "Unpin" of a chat in the tree
        closeShell, // "Close" of a shell
        pinShell,   // "Pin"/"Unpin" of a shell: `pin` says which
        deleteMac,  // "Delete" of an agent session
        pinMac,     // "Pin" of an agent session
    };
    // How the action is marked: a destructive one in red, a grey one, or the look's accent.
    enum class Tint
    {
        destructive,
        grey,
        accent,
    };

    Kind kind = Kind::closeChat;
    QString title;
    QString symbol;
    Tint tint = Tint::grey;
    // pinShell: the pinned flag the shell gets.
    bool pin = false;

    bool operator==(const SidebarAction&) const = default;
};
