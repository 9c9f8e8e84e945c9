#pragma once

#include "core/StringEnum.h"

#include <QString>

// The small string-valued enumerations shared by the chat screens, the stores and the wire. Each
// case's text is its name (see StringEnum.h); a text that is none of them gives no value.

// Who a message of a chat comes from: an agent reply, the user's message, or a notice.
enum class MessageRole
{
    stdout,
    stdin,
    status,
    system,
};
template <> struct EnumNames<MessageRole>
{
    static constexpr std::array<const char*, 4> names{"stdout", "stdin", "status", "system"};
};

// The state of a chat's live stream, also the `state` of a status event.
enum class ConnectionState
{
    disconnected,
    connecting,
    connected,
    reconnecting,
    error,
};
template <> struct EnumNames<ConnectionState>
{
    static constexpr std::array<const char*, 5> names{"disconnected", "connecting", "connected",
                                                      "reconnecting", "error"};
};

// Whether an agent's tool use waits for the user's answer. "auto" is a C++ keyword, so that case
// is spelled auto_ in code; its text is "auto".
enum class ApprovalMode
{
    ask,
    auto_,
};
template <> struct EnumNames<ApprovalMode>
{
    static constexpr std::array<const char*, 2> names{"ask", "auto"};
};

// The agent that runs a chat.
enum class SessionKind
{
    claude,
    grok,
};
template <> struct EnumNames<SessionKind>
{
    static constexpr std::array<const char*, 2> names{"claude", "grok"};
};

// How hard the agent thinks. Chats keep the text form, so it is not a JSON field of its own.
enum class EffortLevel
{
    low,
    medium,
    high,
};
template <> struct EnumNames<EffortLevel>
{
    static constexpr std::array<const char*, 3> names{"low", "medium", "high"};
};

// The status line shown after the effort of a chat changed.
QString changeNotice(EffortLevel level);
