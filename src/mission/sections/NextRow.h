#pragma once

#include "mission/Mission.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// One checkbox item of a vault note, or a note without one, as a row shows it: the Today screen's
// due items and the to-dos of the project and area cards. A value: what the row shows and which
// pending entry marks its work, worked out from the fields and the store's pending set.
struct NextRow
{
    // The top folder of the note, which colours the row and gives its badge.
    enum class Folder
    {
        projects,
        areas,
        other,
    };

    Mission::Next next;
    // A last line under the item ("overdue …", "due …").
    std::optional<QString> note;
    // The note is a warning.
    bool warn = false;
    // Hides the name line and its badge; the to-do text takes the primary colour.
    bool compact = false;
    // Shows the "NEXT" badge.
    bool isNext = false;

    // A plain, case-sensitive prefix test on the whole path: "1 Projects", then "2 Areas".
    static Folder folderOf(const QString& path);
    Folder folder() const { return folderOf(next.path); }
    // "PROJ", "AREA", or empty for any other folder.
    QString badge() const;
    // "<todo path>#<line>", the entry the store holds while it changes that line; none without a
    // to-do.
    std::optional<QString> pendingKey() const;
    bool isPending(const QSet<QString>& pending) const;
    // The note in Obsidian: the path without its ".md".
    QUrl noteLink() const;

    // A Today due item: named by its file, its to-do its own line, "overdue …" or "due …" below.
    static NextRow fromDue(const Mission::Due& due);

    bool operator==(const NextRow&) const = default;
};
