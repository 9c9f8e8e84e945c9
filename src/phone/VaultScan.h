#pragma once

#include "phone/VaultFile.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The lowest layer of the vault reader: walks folders for notes, waits within the current budget
// for notes the cloud drive evicted, reads one note, finds checkbox lines and picks out the
// project and area notes (rollups). Every function blocks on the disk and never fails: a folder
// that cannot be listed, a note that stays evicted or cannot be read just gives fewer results.
// Any thread but the GUI thread. vault is always the vault folder with its links resolved
// (VaultPaths::canonical); nothing here leaves it.
class VaultScan
{
public:
    // Appends the notes under rel (vault-relative, no leading or trailing "/"; empty for the vault
    // itself) to out, depth first in listing order. Hidden entries are skipped, except the
    // ".<name>.icloud" placeholder of an evicted note, which is listed under the note's own name.
    // Links to folders are never walked. Without dates (for readers that do not order by them)
    // mtime stays the distant past, which spares a system call per note.
    static void scan(const QString& rel, const QString& vault, QList<VaultFile>& out, bool withDates = true);

    // The lines with a checkbox, in line order, with marks and texts as written. Lines inside
    // ``` or ~~~ fences are none.
    static QList<VaultTask> checkboxLines(const QString& text, const QString& path);
    // "x", "X" and "-" close a checkbox; every other mark leaves it open.
    static bool isClosed(const QString& mark);
    // The first one-character box of the line ("[?]") given the mark; the line as it was without one.
    static QString replaceMark(const QString& line, const QString& mark);

    // The note as a rollup, or nothing when it is none or cannot be read.
    static std::optional<VaultRollup> rollup(const QString& vault, const VaultFile& file);
    // The same for a note already read.
    static std::optional<VaultRollup> rollup(const VaultFile& file, const QString& text);
    // The rollups of a folder, by name (case-insensitive, the locale's order).
    static QList<VaultRollup> rollups(const QString& vault, const QString& folder);
    // The open checkbox lines of a rollup, texts cleaned: its own first, then, when it lies in a
    // folder of its own, those of the other notes of that folder and its sub-folders.
    static QList<VaultTask> openTasks(const QString& vault, const VaultRollup& rollup);

    // Asks the cloud drive for the listed notes that are not on disk and waits, polling every
    // 0.2 s, until they are all there or the budget's deadline has passed.
    static void fetch(const QList<VaultFile>& files);
    // The note at path (inside vault) as UTF-8 text; nothing when it is missing or unreadable, or
    // a link that leaves the vault.
    static std::optional<QString> read(const QString& vault, const QString& path);
    // The same for a note of a walk.
    static std::optional<QString> read(const QString& vault, const VaultFile& file);

    // The note at rel (vault-relative) as the agent's tools and the feed's rows name it, brought
    // down within the current budget: nothing when the path leads out of the vault, or the note
    // stays evicted or cannot be read.
    static std::optional<QString> readNote(const QString& vault, const QString& rel);

    // The generated notes under "System/" that a search never shows.
    static const QSet<QString>& systemNotes();
};
