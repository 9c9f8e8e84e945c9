#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Which top-level folders of the vault play which role. Stored in the vault itself as
// ".tarnvale/config.json", or guessed from the folder names when that file is missing or unusable.
// Folder names are paths relative to the vault.
struct VaultLayout
{
    QString projects = QStringLiteral("1 Projects");
    QString areas = QStringLiteral("2 Areas");
    // Capture folder: new quick notes land here.
    QString ingest = QStringLiteral("0 Ingest");
    QString journal = QStringLiteral("Journal");
    QString resources = QStringLiteral("3 Resources");
    QString zettelkasten = QStringLiteral("5 Zettelkasten");
    // Note names kept out of view: the next-action feed lists such a note without its to-do.
    QStringList discreet;

    bool operator==(const VaultLayout&) const = default;

    // The six folders in search order: projects, areas, resources, zettelkasten, ingest, journal.
    QStringList folders() const;

    // The layout file's JSON (pretty-printed, keys sorted).
    QByteArray encode() const;
    // All seven keys required with their types; a folder name that is absolute or holds "..", a
    // NUL or another control character makes the file unusable too.
    static std::optional<VaultLayout> decode(const QByteArray& json);

    // The layout every reader uses: the vault's layout file when it is there (after waiting for
    // the cloud drive to bring it down) and usable, else guess().
    static VaultLayout load(const QString& vault);
    // From the top-level folder names: "project", "area", "inbox"/"ingest", "daily"/"journal",
    // "resource", "note"/"zettel", where the default names are not there.
    static VaultLayout guess(const QString& vault);
    // Writes the layout file atomically; nothing on success, else why not.
    static std::optional<QString> save(const VaultLayout& layout, const QString& vault);

    // The vault's visible top-level folders in the file manager's order.
    static QStringList topFolders(const QString& vault);
    // The layout file is on disk, after waiting up to 3 s for it when only its cloud placeholder
    // was there. Blocks.
    static bool layoutFileReady(const QString& vault);

    static QString filePath(const QString& vault);
};
