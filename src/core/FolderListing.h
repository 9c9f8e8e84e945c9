#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A folder offered by the folder browser of a new chat. Identified by its path.
struct Folder
{
    // Full path on the base's machine.
    QString path;
    QString label;

    static std::optional<Folder> fromJson(const QJsonObject& object);

    bool operator==(const Folder&) const = default;
};

// Git facts of a listed folder.
struct RepoInfo
{
    QString root;
    QString label;
    QString branch;
    // A chat started here may get its own branch in a new worktree.
    bool worktree = false;
    // When worktree is false, the base's reason, shown in place of the option.
    std::optional<QString> why;

    static std::optional<RepoInfo> fromJson(const QJsonObject& object);

    bool operator==(const RepoInfo&) const = default;
};

// The answer of GET /folders?dir=<path>.
struct FolderListing
{
    QString dir;
    QString label;
    // None at the top.
    std::optional<QString> parent;
    QList<Folder> folders;
    std::optional<QList<Folder>> recent;
    std::optional<RepoInfo> repo;

    static std::optional<FolderListing> fromJson(const QJsonObject& object);

    bool operator==(const FolderListing&) const = default;
};
