#include "main/FolderPicker.h"

#include "support/FakeHomeBase.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QByteArray kRoot = R"({"dir":"/home/u","label":"u","folders":[{"path":"/home/u/a b","label":"a b"}]})";
const QByteArray kWithRecent =
    R"({"dir":"/w","label":"w","folders":[],"recent":[{"path":"/r","label":"r"}]})";
const QByteArray kEmptyRecent = R"({"dir":"/w","label":"w","folders":[],"recent":[]})";
const QByteArray kRepo =
    R"({"dir":"/src/app","label":"app","folders":[],"repo":{"root":"/src/app","label":"app","branch":"main","worktree":true}})";
const QByteArray kRepoNoWorktree =
    R"({"dir":"/src/app","label":"app","folders":[],"repo":{"root":"/src/app","label":"app","branch":"main","worktree":false}})";

class FolderPickerTest : public ::testing::Test
{
protected:
    HomeBase base() const
    {
        HomeBase b;
        b.id = QStringLiteral("folders-") + HomeBase::newId().left(8);
        b.name = QStringLiteral("Studio");
        b.host = QStringLiteral("127.0.0.1");
        b.port = QString::number(m_server.port());
        b.token = QStringLiteral("tok");
        return b;
    }
    std::optional<FolderListing> fetch(const std::optional<QString>& dir)
    {
        QObject context;
        std::optional<std::optional<FolderListing>> got;
        fetchFolders(base(), dir, &context, [&](const std::optional<FolderListing>& l) { got = l; });
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
        return got.value_or(std::nullopt);
    }
    // A picker over listings handed out by hand.
    FolderLoad scripted()
    {
        return [this](const std::optional<QString>& dir, QObject* context,
                      std::function<void(const std::optional<FolderListing>&)> done) {
            m_asked.append(dir.value_or("<root>"));
            m_pending.append({QPointer<QObject>(context), std::move(done)});
        };
    }
    void answer(const QByteArray& json)
    {
        auto [context, done] = m_pending.takeFirst();
        if (context)
            done(json.isEmpty() ? std::nullopt
                                : FolderListing::fromJson(QJsonDocument::fromJson(json).object()));
    }

    TempHome m_home;
    FakeHomeBase m_server;
    QStringList m_asked;
    QList<QPair<QPointer<QObject>, std::function<void(const std::optional<FolderListing>&)>>> m_pending;
};

} // namespace

TEST_F(FolderPickerTest, QueryValueEncodesSeparatorsButKeepsSlashes)
{
    struct Case
    {
        std::optional<QString> dir;
        QString path;
    } cases[] = {
        {std::nullopt, "/folders"},
        {QString("/home/u/My Stuff"), "/folders?dir=/home/u/My%20Stuff"},
        {QString("/a&b+c=d#e?f"), "/folders?dir=/a%26b%2Bc%3Dd%23e?f"},
        {QString("/ü%"), "/folders?dir=/%C3%BC%25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foldersPath(c.dir), c.path);
}

TEST_F(FolderPickerTest, FetchSendsGetWithTokenAndReadsListing)
{
    m_server.reply("GET", "/folders", FakeReply::ok(kRoot));
    const std::optional<FolderListing> root = fetch(std::nullopt);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->dir, "/home/u");
    const FakeRequest sent = m_server.requests("/folders").last();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_FALSE(sent.query);
    EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer tok"));

    fetch(QString("/x & y+z=1"));
    EXPECT_EQ(m_server.requests("/folders").last().query, QByteArray("dir=/x%20%26%20y%2Bz%3D1"));
}

TEST_F(FolderPickerTest, OnlyAListingCountsWhateverTheStatus)
{
    m_server.reply("GET", "/folders", FakeReply::withStatus(404, R"({"error":"no such folder"})"));
    EXPECT_FALSE(fetch(QString("/gone")));
    m_server.reply("GET", "/folders", FakeReply::withStatus(500, kRoot));
    EXPECT_TRUE(fetch(QString("/odd")));
    m_server.reply("GET", "/folders", FakeReply::failing(FakeReply::Fault::drop));
    EXPECT_FALSE(fetch(QString("/drop")));

    HomeBase noAddress = base();
    noAddress.host.clear();
    bool called = false;
    QObject context;
    fetchFolders(noAddress, std::nullopt, &context, [&](const std::optional<FolderListing>& l) {
        called = true;
        EXPECT_FALSE(l);
    });
    EXPECT_TRUE(called);
}

TEST_F(FolderPickerTest, PageMovesFromLoadingToLoadedOrFailed)
{
    FolderPickerModel picker(scripted(), false);
    FolderLevelModel* root = picker.root();
    EXPECT_TRUE(root->isLoading());
    EXPECT_EQ(root->title(), "Folder");
    EXPECT_FALSE(root->showsBottomBar());
    answer("");
    EXPECT_TRUE(root->failed());
    EXPECT_FALSE(root->isLoading());
    EXPECT_FALSE(root->showsBottomBar());

    // Failed pages try again when they appear anew; the failure line stays until then.
    root->appear();
    EXPECT_TRUE(root->failed());
    answer(kRoot);
    EXPECT_FALSE(root->failed());
    EXPECT_EQ(root->title(), "u");
    EXPECT_TRUE(root->showsBottomBar());
    EXPECT_EQ(root->startTitle(), "Start here: u");
    // A loaded page never asks again.
    root->appear();
    EXPECT_EQ(m_asked, QStringList({"<root>", "<root>"}));
}

TEST_F(FolderPickerTest, RecentAndFoldersSections)
{
    FolderPickerModel picker(scripted(), false);
    answer(kRoot);
    EXPECT_FALSE(picker.root()->showsRecent());
    EXPECT_FALSE(picker.root()->showsFoldersHeader());
    EXPECT_FALSE(picker.root()->showsNoFolders());

    picker.push("/w");
    answer(kWithRecent);
    EXPECT_TRUE(picker.top()->showsRecent());
    EXPECT_TRUE(picker.top()->showsFoldersHeader());
    EXPECT_TRUE(picker.top()->showsNoFolders());

    picker.push("/w2");
    answer(kEmptyRecent);
    EXPECT_FALSE(picker.top()->showsRecent());
    EXPECT_TRUE(picker.top()->showsFoldersHeader());
}

TEST_F(FolderPickerTest, OwnBranchTitlesAndPick)
{
    FolderPickerModel picker(scripted(), false);
    answer(kRepo);
    FolderLevelModel* page = picker.root();
    QList<std::optional<QString>> branches;
    QStringList order;
    QObject::connect(&picker, &FolderPickerModel::dismissRequested, &picker, [&] { order << "dismiss"; });
    QObject::connect(&picker, &FolderPickerModel::picked, &picker,
                     [&](const QString& path, const std::optional<QString>& branch) {
                         order << "pick " + path;
                         branches.append(branch);
                     });
    EXPECT_TRUE(page->showsBranchOptions());
    EXPECT_TRUE(page->branchSwitchEnabled());
    EXPECT_EQ(page->branchCaption(), "app is on main");
    EXPECT_FALSE(page->showsBranchField());
    page->start();

    page->setOwnBranch(true);
    EXPECT_TRUE(page->showsBranchField());
    page->setBranchName("   ");
    EXPECT_EQ(page->startTitle(), "Start on a new branch");
    page->start();
    page->setBranchName("  fix-it ");
    EXPECT_EQ(page->startTitle(), "Start on tv/fix-it");
    page->start();

    EXPECT_EQ(order, QStringList({"dismiss", "pick /src/app", "dismiss", "pick /src/app", "dismiss",
                                  "pick /src/app"}));
    EXPECT_EQ(branches, (QList<std::optional<QString>>{std::nullopt, QString("   "), QString("  fix-it ")}));

    // A sub-folder starts with the switch off and no name.
    picker.push("/src/app/lib");
    answer(kRepo);
    EXPECT_FALSE(picker.top()->ownBranch());
    EXPECT_TRUE(picker.top()->branchName().isEmpty());
}

TEST_F(FolderPickerTest, NoWorktreeAndShellPicker)
{
    FolderPickerModel chat(scripted(), false);
    answer(kRepoNoWorktree);
    EXPECT_FALSE(chat.root()->branchSwitchEnabled());
    EXPECT_EQ(chat.root()->branchCaption(), "Not here");
    chat.root()->setOwnBranch(true);
    EXPECT_EQ(chat.root()->startTitle(), "Start here: app");

    FolderPickerModel shell(scripted(), true);
    answer(kRepo);
    EXPECT_FALSE(shell.root()->showsBranchOptions());
    shell.root()->setOwnBranch(true);
    EXPECT_EQ(shell.root()->startTitle(), "Open terminal here: app");
    QSignalSpy picked(&shell, &FolderPickerModel::picked);
    shell.root()->start();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_FALSE(picked[0][1].value<std::optional<QString>>());
}

TEST_F(FolderPickerTest, LeavingAPageDropsItsLoadAndComingBackLoadsAgain)
{
    FolderPickerModel picker(scripted(), false);
    picker.push("/deep");
    // The root's load was dropped when the page went out of sight.
    answer(kRoot);
    EXPECT_FALSE(picker.root()->listing());
    answer(kWithRecent);
    picker.pop();
    EXPECT_EQ(m_asked, QStringList({"<root>", "/deep", "<root>"}));
    answer(kRoot);
    EXPECT_TRUE(picker.root()->listing());
    EXPECT_EQ(picker.trail(), QStringList());
    // Popping the root does nothing.
    picker.pop();
    EXPECT_EQ(picker.levels().size(), 1);
}
