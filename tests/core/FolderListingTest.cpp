#include "core/FolderListing.h"

#include "core/Json.h"
#include "core/RemoteDraft.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

TEST(FolderListing, ReadsWithAndWithoutOptionalParts)
{
    const auto bare = FolderListing::fromJson(
        jsonObject(R"({"dir":"/a","label":"a","folders":[{"path":"/a/b","label":"b"}]})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->recent, std::nullopt);
    EXPECT_EQ(bare->repo, std::nullopt);
    EXPECT_EQ(bare->parent, std::nullopt);
    EXPECT_EQ(bare->folders, (QList<Folder>{Folder{QStringLiteral("/a/b"), QStringLiteral("b")}}));

    const auto full = FolderListing::fromJson(jsonObject(R"({"dir":"/a","label":"a","parent":"/","folders":[],
        "recent":[{"path":"/r","label":"r"}],
        "repo":{"root":"/a","label":"a","branch":"main","worktree":false}})"));
    ASSERT_TRUE(full);
    ASSERT_TRUE(full->repo);
    EXPECT_EQ(full->repo->branch, QStringLiteral("main"));
    EXPECT_EQ(full->repo->why, std::nullopt);
    EXPECT_EQ(full->recent->size(), 1);
}

TEST(FolderListing, RefusesBrokenParts)
{
    const char* cases[] = {
        R"({"dir":"/a","label":"a"})",
        R"({"dir":"/a","label":"a","folders":[{"path":"/b"}]})",
        R"({"dir":"/a","label":"a","folders":[],"recent":[{"label":"x"}]})",
        R"({"dir":"/a","label":"a","folders":[],"repo":{"root":"/a","label":"a","branch":"m"}})",
        R"({"dir":"/a","label":"a","folders":[],"repo":"yes"})",
        R"({"dir":1,"label":"a","folders":[]})",
    };
    for (const char* json : cases)
        EXPECT_FALSE(FolderListing::fromJson(jsonObject(json))) << json;
}

TEST(RemoteDraft, ReadsAndWritesAllThreeKeys)
{
    const auto d = RemoteDraft::fromJson(jsonObject(R"({"text":"t","at":1760000000123,"from":"dev"})"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->at, 1'760'000'000'123);
    EXPECT_EQ(RemoteDraft::fromJson(d->toJson()), d);
    EXPECT_EQ(d->toJson().keys().size(), 3);
    EXPECT_FALSE(RemoteDraft::fromJson(jsonObject(R"({"text":"t","at":"1","from":"dev"})")));
    EXPECT_FALSE(RemoteDraft::fromJson(jsonObject(R"({"text":"t","at":1})")));
}
