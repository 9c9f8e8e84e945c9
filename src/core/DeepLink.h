#pragma once

#include <QString>

#include <optional>

// The links of the app's own scheme that carry a value: tarnvales://screen/<name> opens a
// Mission Control screen, tarnvales://chat/<key> a chat. Widgets and notifications build them.
//
// Both parsers take the link as the text it arrived as, because the scheme and the host are
// matched with their letter case and a parsed QUrl has already lower-cased both.

// The screen name of a screen link (not checked against the known screens), or nothing.
std::optional<QString> screenName(const QString& fromLink);

// The chat key of a chat link, percent-decoded once; empty when the link has no path. Nothing for
// any other link or a key whose escapes do not decode to text.
std::optional<QString> chatKey(const QString& fromLink);
