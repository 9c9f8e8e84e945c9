#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One note found by a walk of the vault.
struct VaultFile
{
    // Vault-relative path with the extension, "/" between folders, starting with the folder the
    // walk began at ("1 Projects/Alpha/Plan.md").
    QString rel;
    // The file name without its ".md" (in whatever case), case kept.
    QString name;
    // Absolute path; for a note the cloud drive evicted, where the note appears once brought down.
    QString path;
    // Modified, from the listing; distantPast() when the listing gave none.
    QDateTime mtime;
    // The walk saw the note itself as a plain file (not a cloud placeholder, not a link), so
    // waiting for it asks nothing and reading it needs no check of what it is.
    bool listedOnDisk = false;

    static QDateTime distantPast();
};

// One checkbox line of a note.
struct VaultTask
{
    QString path;
    // Index of the line in the note, from 0.
    qint64 line = 0;
    // The line as in the file, without its line break.
    QString raw;
    // The one character between the brackets.
    QString mark;
    // What follows the checkbox.
    QString text;

    bool operator==(const VaultTask&) const = default;
};

// A project or area note: it has a phase in its front matter and no private tag.
struct VaultRollup
{
    VaultFile file;
    QMap<QString, QStringList> fm;
    QStringList tags;
};
