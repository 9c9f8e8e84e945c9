#pragma once

#include <QString>

#include <optional>

// Ids that a home base hands out (chats, shells, connectors, jobs) travel back to it inside request
// paths. Each one goes in as exactly one segment, so that no id can climb to another endpoint.
namespace PathSegment {

// Whether the id may go into a path at all: not empty, not "." or "..", no "." or ".." part
// between slashes, no control character.
bool isAcceptable(const QString& id);

// The id percent-encoded as one segment: letters, digits and -._~!$&'()*+,;=:@ stay, everything
// else (the slash included) is sent as %XX of its UTF-8 bytes. Nothing when the id is refused.
//
//     PathSegment::encode("a b/c")   -> "a%20b%2Fc"
//     PathSegment::encode("..")      -> nothing
std::optional<QString> encode(const QString& id);

} // namespace PathSegment
