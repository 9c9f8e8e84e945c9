#pragma once

#include <QString>

// The ids of the two bases that stand for this computer instead of a home base elsewhere. Chat
// keys, the session cache and the stored base list carry them, so they never change.
namespace LocalBase {

// The chats of the phone-alone mode, answered on this computer with no home base.
inline QString phoneId()
{
    return QStringLiteral("phone");
}

// The legacy single base: the home base on this computer, asked first and trusted before it has
// said what it offers.
inline QString macId()
{
    return QStringLiteral("mac");
}

} // namespace LocalBase
