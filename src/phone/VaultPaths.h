#pragma once

#include <QString>

#include <optional>

// Keeps every path the vault touches inside the vault. A path that comes from outside (the feed's
// rows, the agent's tools, the layout file) is resolved with its symbolic links and must land in
// the vault's own resolved folder; a link that leaves the vault, or loops, is never followed.
class VaultPaths
{
public:
    // The vault folder with its links resolved; nothing when it does not exist or is no folder.
    static std::optional<QString> canonical(const QString& vault);
    // vault + "/" + rel with every link resolved, when that stays inside the canonical vault (the
    // part of the path that does not exist yet is taken as written). Nothing when rel is absolute,
    // holds a NUL, or the result leaves the vault or cannot be resolved.
    static std::optional<QString> inside(const QString& canonicalVault, const QString& rel);
    // The same test for an absolute path.
    static bool contains(const QString& canonicalVault, const QString& path);
};
