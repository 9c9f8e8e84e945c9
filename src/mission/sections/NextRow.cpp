/*
 * Works out a row's folder, badge, pending key and link from its fields, and builds such a row
 * from a due item.
 */
#include "mission/sections/NextRow.h"

#include "mission/sections/NoteLink.h"

NextRow::Folder NextRow::folderOf(const QString& path)
{
    // No slash is required after the name, so "1 Projects/a.md" and "1 Projects.md" both match.
    if (path.startsWith(QLatin1String("1 Projects")))
        return Folder::projects;
    if (path.startsWith(QLatin1String("2 Areas")))
        return Folder::areas;
    return Folder::other;
}

QString NextRow::badge() const
{
    switch (folder()) {
    case Folder::projects:
        return QStringLiteral("PROJ");
    case Folder::areas:
        return QStringLiteral("AREA");
    case Folder::other:
        break;
    }
    return {};
}

std::optional<QString> NextRow::pendingKey() const
{
    if (!next.todo)
        return std::nullopt;
    return next.todo->path + QLatin1Char('#') + QString::number(next.todo->line);
}

bool NextRow::isPending(const QSet<QString>& pending) const
{
    const std::optional<QString> key = pendingKey();
    return key && pending.contains(*key);
}

QUrl NextRow::noteLink() const
{
    return obsidianURL(withoutExtension(next.path));
}

NextRow NextRow::fromDue(const Mission::Due& due)
{
    NextRow row;
    row.next.name = due.file;
    row.next.path = due.path;
    row.next.discreet = false;
    // The path goes in twice: the note link and folder read next.path, the pending key reads the
    // to-do's.
    row.next.todo = Mission::Todo{due.path, due.line, due.raw, due.mark, due.text};
    row.note = (due.overdue ? QStringLiteral("overdue ") : QStringLiteral("due ")) + due.due;
    row.warn = due.overdue;
    return row;
}
