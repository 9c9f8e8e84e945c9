#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Links into Obsidian for the vault's notes, the one way every Mission Control screen opens a note:
// "obsidian://open?vault=<the vault folder's name>&file=<path>[#heading]". The vault is the folder
// kept on this device at the moment of the call ("second_brain" when none is kept). Never fails:
// text that makes no valid link gives the bare "obsidian://open".

// The link to a note; a heading (even an empty one) is appended after "#", cleaned of "[", "]",
// "|", "#" and "^".
QUrl obsidianURL(const QString& path, const std::optional<QString>& heading = std::nullopt);

// Obsidian's own encoding of a link parameter: every letter, mark and digit of any script and "-",
// "_", "." stay; every other character becomes "%XX" per UTF-8 byte, upper-case.
QString obsidianEncoded(const QString& text);

// A note's path without its file extension: the last three characters dropped, whatever they
// are (".md" in the feed); three characters or fewer give the empty path. A character is what a
// reader sees as one: a letter beyond the basic plane or a letter with its marks counts once.
QString withoutExtension(const QString& path);
