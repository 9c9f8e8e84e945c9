/*
 * Checks how the choice of a vault is stored, resolved and dropped, and how the sample vault is
 * built on disk. The choice lives in two keys of the standard key-value store, a bookmark and a
 * sample flag, while the resolved root is cached in process state that VaultState::reset clears.
 * The tests therefore change the store or the disk first, reset when they want to act as a fresh
 * process, and then ask for the root again. The sample tests list and read real files, so they
 * cover content as well as names.
 */
#include "phone/VaultChoice.h"

#include "VaultText.h"

#include "VaultFixture.h"
#include "phone/SampleVault.h"
#include "phone/VaultLayout.h"
#include "platform/KeyValueStore.h"

#include <QDirIterator>

namespace {

KeyValueStore& defaults()
{
    return KeyValueStore::standard();
}

// Paths come back relative to the folder: mid drops the folder's length plus one for the slash, so
// a/b.md under /v is cut out of /v/a/b.md. The folder must be passed without a trailing slash.
QStringList allFiles(const QString& folder)
{
    QStringList out;
    // Without the Hidden flag the files under dot folders, such as .tarnvale/config.json, would be
    // missing from the list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next().mid(folder.size() + 1));
    // Directory iteration has no fixed order, so sorting is what makes the result comparable with
    // a literal list.
    out.sort();
    return out;
}

} // namespace

using VaultChoiceTest = VaultFixture;

TEST_F(VaultChoiceTest, NothingChosen)
{
    EXPECT_FALSE(VaultChoice::isChosen());
    EXPECT_EQ(VaultChoice::root(), std::nullopt);
    EXPECT_EQ(VaultChoice::lastProblem(), std::nullopt);
}

TEST_F(VaultChoiceTest, KeptFolderResolvesAndIsCached)
{
    ASSERT_EQ(VaultChoice::keep(dir.path()), std::nullopt);
    // The path is stored as it was given, while root() answers with the canonical form; the two
    // differ where the temporary folder is reached through a link.
    EXPECT_EQ(defaults().bytes(q("vaultSpikeBookmark")), dir.path().toUtf8());
    EXPECT_TRUE(VaultChoice::isChosen());
    EXPECT_EQ(VaultChoice::root(), vault);

    // A fresh process resolves the stored folder again.
    VaultState::reset();
    EXPECT_EQ(VaultChoice::root(), vault);
    // Once resolved the folder is cached, even when it goes away.
    QDir(vault).removeRecursively();
    EXPECT_EQ(VaultChoice::root(), vault);

    // Without this reset the cached root would still be returned and the missing folder would go
    // unnoticed.
    VaultState::reset();
    EXPECT_EQ(VaultChoice::root(), std::nullopt);
    EXPECT_EQ(VaultChoice::lastProblem(),
              q("bookmark: The folder “") + QFileInfo(dir.path()).fileName() + q("” could not be found."));
    EXPECT_TRUE(defaults().contains(q("vaultSpikeBookmark"))) << "the kept folder stays stored";

    VaultChoice::forget();
    EXPECT_FALSE(VaultChoice::isChosen());
    EXPECT_FALSE(defaults().contains(q("vaultSpikeBookmark")));
    EXPECT_EQ(VaultChoice::lastProblem().has_value(), true) << "forget leaves the last problem";
}

TEST_F(VaultChoiceTest, KeepingAFolderThatIsNotThereFails)
{
    // The sentence names just the last component of the path, and a failed keep leaves no choice
    // behind.
    EXPECT_EQ(VaultChoice::keep(vault + q("/none")),
              q("Could not keep the folder: The folder “none” could not be found."));
    EXPECT_FALSE(VaultChoice::isChosen());
}

TEST_F(VaultChoiceTest, SampleFlagWinsOverABookmarkAndReportsAMissingSample)
{
    // Both keys are written straight to the store, because keep() drops the sample flag and so
    // cannot produce this state.
    defaults().setValue(q("vaultSpikeBookmark"), dir.path().toUtf8());
    defaults().setValue(q("vaultIsSample"), true);
    EXPECT_TRUE(VaultChoice::isChosen());
    // The bookmarked folder does exist, so an empty root shows that the flag decides alone, with
    // no fallback to the bookmark.
    EXPECT_EQ(VaultChoice::root(), std::nullopt);
    EXPECT_EQ(VaultChoice::lastProblem(), q("the sample vault is gone"));

    const SampleVault::Made made = SampleVault::make();
    ASSERT_TRUE(made.folder) << qPrintable(made.error);
    // The earlier failure does not stick: once the sample is there, root() finds it in the same
    // process.
    EXPECT_EQ(VaultChoice::root(), VaultPaths::canonical(*made.folder));

    // Keeping a folder drops the sample flag.
    ASSERT_EQ(VaultChoice::keep(dir.path()), std::nullopt);
    EXPECT_FALSE(defaults().contains(q("vaultIsSample")));
    // The sample was the root a moment ago, so keep() must take effect at once, without a reset.
    EXPECT_EQ(VaultChoice::root(), vault);
}

TEST_F(VaultChoiceTest, SampleVaultIsWrittenAndRewritten)
{
    SampleVault::Made made = SampleVault::make();
    ASSERT_TRUE(made.folder) << qPrintable(made.error);
    EXPECT_EQ(*made.folder, home.path() + q("/Documents/Sample Vault"));
    const QString folder = *made.folder;
    // The expected names are in code unit order, as sort() leaves them: the dot comes before the
    // digits, and the digits before J.
    EXPECT_EQ(allFiles(folder),
              (QStringList{
                  q(".tarnvale/config.json"), q(".tarnvale/sample-vault"),
                  q("0 Ingest/Call the vet about vaccines.md"), q("0 Ingest/Idea - shared grocery list.md"),
                  q("0 Ingest/Quote - Henry David Thoreau.md"), q("1 Projects/Garden Beds/Garden Beds.md"),
                  q("1 Projects/Half Marathon/Half Marathon.md"),
                  q("1 Projects/Kitchen Remodel/Contractor notes.md"),
                  q("1 Projects/Kitchen Remodel/Kitchen Remodel.md"), q("2 Areas/Finances/Finances.md"),
                  q("2 Areas/Health/Health.md"), q("3 Resources/Recipes/Weeknight chili.md"),
                  q("5 Zettelkasten/Concepts/Small steps beat big plans.md"), q("Journal/2026-03-10.md")}));
    EXPECT_EQ(VaultLayout::load(folder), VaultLayout{});

    // EXPECT_TRUE is used here because a fatal assertion returns void, which a lambda that gives
    // back a QString cannot do.
    const auto text = [&folder](const char* rel) {
        QFile f(folder + QLatin1Char('/') + q(rel));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << rel;
        return QString::fromUtf8(f.readAll());
    };
    EXPECT_EQ(text("1 Projects/Half Marathon/Half Marathon.md"),
              q("---\nphase: Week 6 of 12; long run is 9 miles this Saturday\ntags: [project]\n---\n# Half "
                "Marathon\n\n"
                "- [ ] Book a gait check at the running store\n- [ ] Buy two pairs of race socks \U0001F4C5 "
                "2026-03-09\n"));
    EXPECT_TRUE(text("1 Projects/Kitchen Remodel/Kitchen Remodel.md")
                    .endsWith(q("- [x] Measure the room \u2705 2026-03-04\n")));
    EXPECT_TRUE(text("Journal/2026-03-10.md").startsWith(q("# 2026-03-10\n\n## Journal\n")));
    EXPECT_TRUE(text("0 Ingest/Call the vet about vaccines.md")
                    .startsWith(q("---\ncreated: 2026-03-09\n---\nThe dog")));
    for (const QString& rel : allFiles(folder)) {
        if (!rel.endsWith(q(".md")))
            continue;
        const QString t = text(rel.toUtf8().constData());
        // Exactly one line break ends a note: none fails the first half of the condition, two fail
        // the second.
        EXPECT_TRUE(t.endsWith(QLatin1Char('\n')) && !t.endsWith(q("\n\n"))) << qPrintable(rel);
    }

    // A day later the sample is made afresh: the user's additions go, the dates move.
    QFile added(folder + q("/0 Ingest/Mine.md"));
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.close();
    scheduler->advance(std::chrono::hours(24));
    made = SampleVault::make();
    ASSERT_TRUE(made.folder) << qPrintable(made.error);
    EXPECT_FALSE(QFileInfo::exists(folder + q("/0 Ingest/Mine.md")));
    EXPECT_TRUE(QFileInfo::exists(folder + q("/Journal/2026-03-11.md")));
    EXPECT_FALSE(QFileInfo::exists(folder + q("/Journal/2026-03-10.md")));
}

TEST_F(VaultChoiceTest, AUsersOwnSampleVaultFolderIsNeverRemoved)
{
    const QString folder = SampleVault::folder();
    // The .tarnvale folder alone does not mark a folder as made by the app; the marker file inside
    // it is what counts, and it is absent here.
    ASSERT_TRUE(QDir().mkpath(folder + q("/.tarnvale")));
    QFile mine(folder + q("/My note.md"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();

    const SampleVault::Made made = SampleVault::make();
    EXPECT_FALSE(made.folder);
    EXPECT_EQ(made.error,
              q("There is already a folder “Sample Vault” in Documents that the app did not make, so it "
                "was left as it is."));
    EXPECT_EQ(allFiles(folder), QStringList{q("My note.md")});

    // Nor is a link in its place, even to a folder that carries the marker.
    QDir(folder).removeRecursively();
    QTemporaryDir elsewhere;
    QDir().mkpath(elsewhere.path() + q("/.tarnvale"));
    QFile marker(SampleVault::markerPath(elsewhere.path()));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // The marker really is there behind the link, so a check that followed the link would accept
    // the folder, and remaking the sample could then remove files elsewhere.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_FALSE(SampleVault::make().folder);
    EXPECT_TRUE(QFileInfo::exists(SampleVault::markerPath(elsewhere.path())));
}
