#include "core/FolderListing.h"

#include "core/Json.h"

std::optional<Folder> Folder::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Folder f{r.string(QLatin1StringView("path")), r.string(QLatin1StringView("label"))};
    if (!r.ok())
        return std::nullopt;
    return f;
}

std::optional<RepoInfo> RepoInfo::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    RepoInfo repo{
        r.string(QLatin1StringView("root")),   r.string(QLatin1StringView("label")),
        r.string(QLatin1StringView("branch")), r.boolean(QLatin1StringView("worktree")),
        r.optString(QLatin1StringView("why")),
    };
    if (!r.ok())
        return std::nullopt;
    return repo;
}

std::optional<FolderListing> FolderListing::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    FolderListing listing;
    listing.dir = r.string(QLatin1StringView("dir"));
    listing.label = r.string(QLatin1StringView("label"));
    listing.parent = r.optString(QLatin1StringView("parent"));
    listing.folders = r.list<Folder>(QLatin1StringView("folders"), &Folder::fromJson);
    listing.recent = r.optList<Folder>(QLatin1StringView("recent"), &Folder::fromJson);
    const auto repo = r.optObject(QLatin1StringView("repo"));
    if (!r.ok())
        return std::nullopt;
    if (repo) {
        listing.repo = RepoInfo::fromJson(*repo);
        if (!listing.repo)
            return std::nullopt;
    }
    return listing;
}
