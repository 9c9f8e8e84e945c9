#pragma once

#include "main/TerminalRef.h"

#include <QHashFunctions>
#include <QString>

// One screen on the main window's navigation stack: a chat, named by its chat key, or a shell.
// Equal by case first, then by payload (a shell by all five fields of its TerminalRef).
struct Route
{
    enum class Kind
    {
        chat,
        terminal,
    };

    Kind kind = Kind::chat;
    QString chatKey;      // chat routes only
    TerminalRef terminal; // terminal routes only

    static Route chat(const QString& key) { return {Kind::chat, key, {}}; }
    static Route shell(const TerminalRef& ref) { return {Kind::terminal, {}, ref}; }

    bool isChat() const { return kind == Kind::chat; }
    bool operator==(const Route& other) const;
};

size_t qHash(const Route& route, size_t seed = 0) noexcept;
