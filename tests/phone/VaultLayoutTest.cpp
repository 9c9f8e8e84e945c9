/*
 * Builds small folder trees in a temporary vault and checks which folder names come out for the
 * layout's roles. The tests follow the layout through its sources: a guess from the top folders, a
 * JSON file that save() writes and load() reads, and the guess again when that file can't be used.
 * The last test shares the fixture's fake cloud and its waited counter, so a placeholder can
 * arrive late without real time being spent.
 */
#include "phone/VaultLayout.h"

#include "VaultText.h"

#include "VaultFixture.h"

using namespace std::chrono_literals;

namespace {} // namespace

using VaultLayoutTest = VaultFixture;

// A name that fits exactly beats one that merely contains the word, so "My inbox" is taken over
// "Ingest stuff" but "0 Ingest" over "Inbox". A role with no fitting folder keeps its default, as
// "2 Areas" does in the first case. "daily notes" next to "Journal" goes to the notes role, while
// a plain "Daily" wins the journal role from "My journal".
TEST_F(VaultLayoutTest, GuessFromTopFolders)
{
    const struct
    {
        // Folders to create below an empty temporary folder; their order here has no say in the
        // result.
        QStringList folders;
        // The whole layout is compared, so a field left out of the initializer must come back with
        // its default.
        VaultLayout expected;
    } cases[] = {
        {{q("Inbox"), q("Projects"), q("Zettel notes")},
         {q("Projects"), q("2 Areas"), q("Inbox"), q("Journal"), q("3 Resources"), q("Zettel notes"), {}}},
        {{q("0 Ingest"), q("Inbox")}, {}},
        {{q("Ingest stuff"), q("My inbox")}, VaultLayout{.ingest = q("My inbox"), .discreet = {}}},
        {{q("daily notes"), q("Journal")},
         VaultLayout{.journal = q("Journal"), .zettelkasten = q("daily notes"), .discreet = {}}},
        {{q("Daily"), q("My journal")}, VaultLayout{.journal = q("Daily"), .discreet = {}}},
        {{q("Side projects"), q("Areas of life"), q("Resource pile")},
         VaultLayout{.projects = q("Side projects"),
                     .areas = q("Areas of life"),
                     .resources = q("Resource pile"),
                     .discreet = {}}},
        {{q(".hidden projects"), q("Notes")}, VaultLayout{.zettelkasten = q("Notes"), .discreet = {}}},
        {{q("10 Projects"), q("2 Projects")}, VaultLayout{.projects = q("2 Projects"), .discreet = {}}},
    };
    for (const auto& c : cases) {
        // A fresh folder per case, because a leftover "Projects" would change the next guess.
        QTemporaryDir folder;
        for (const QString& name : c.folders)
            QDir().mkpath(folder.path() + QLatin1Char('/') + name);
        EXPECT_EQ(VaultLayout::guess(folder.path()), c.expected) << qPrintable(c.folders.join(q(", ")));
    }
}

TEST_F(VaultLayoutTest, TopFoldersSkipFilesHiddenFoldersAndLinks)
{
    // Sorting is by number and not by character: "9 a" comes before "10 B", though '1' sorts
    // before '9'. The guess relies on the same order when it prefers "2 Projects" to "10
    // Projects".
    for (const char* name : {"10 B", "9 a", "Alpha", ".git"})
        QDir().mkpath(vault + QLatin1Char('/') + q(name));
    write(q("file.md"), q("x"));
    // The target is a folder inside the vault, so it is the link itself that gets skipped and not
    // a target that leaves.
    link(q("Linked"), vault + q("/Alpha"));
    EXPECT_EQ(VaultLayout::topFolders(vault), (QStringList{q("9 a"), q("10 B"), q("Alpha")}));
    EXPECT_TRUE(VaultLayout::topFolders(vault + q("/none")).isEmpty());
}

TEST_F(VaultLayoutTest, SaveWritesSortedJsonThatLoadReads)
{
    // One-letter values can't be mistaken for the quoted key names searched for below.
    const VaultLayout layout{q("P"), q("A"), q("I"), q("J"), q("R"), q("Z"), {q("secret")}};
    ASSERT_EQ(VaultLayout::save(layout, vault), std::nullopt);
    const std::optional<QByteArray> json = bytes(q(".tarnvale/config.json"));
    ASSERT_TRUE(json);
    const QStringList keys{q("\"areas\""),    q("\"discreet\""),  q("\"ingest\""),      q("\"journal\""),
                           q("\"projects\""), q("\"resources\""), q("\"zettelkasten\"")};
    // Starting at -1 also catches a missing key: indexOf() then gives -1, which is not greater
    // than last.
    qsizetype last = -1;
    for (const QString& key : keys) {
        const qsizetype at = QString::fromUtf8(*json).indexOf(key);
        EXPECT_GT(at, last) << qPrintable(key);
        last = at;
    }
    EXPECT_TRUE(json->contains('\n')) << "pretty-printed";
    EXPECT_EQ(VaultLayout::load(vault), layout);
}

TEST_F(VaultLayoutTest, UnusableLayoutFileIsGuessedOver)
{
    // With this folder the guess has "Projects" where the files below say "P" or another path, so
    // a file accepted by mistake shows up as a difference.
    QDir().mkpath(vault + q("/Projects"));
    const VaultLayout guessed = VaultLayout::guess(vault);
    ASSERT_EQ(guessed.projects, q("Projects"));
    const char* files[] = {
        "not json",
        R"({"projects":"P","areas":"A","ingest":"I","journal":"J","resources":"R","zettelkasten":"Z"})",
        R"({"projects":"P","areas":"A","ingest":"I","journal":"J","resources":"R","zettelkasten":1,"discreet":[]})",
        R"({"projects":"/etc","areas":"A","ingest":"I","journal":"J","resources":"R","zettelkasten":"Z","discreet":[]})",
        R"({"projects":"P/../..","areas":"A","ingest":"I","journal":"J","resources":"R","zettelkasten":"Z","discreet":[]})",
        R"({"projects":"P\u0000x","areas":"A","ingest":"I","journal":"J","resources":"R","zettelkasten":"Z","discreet":[]})",
        R"({"projects":"P\nx","areas":"A","ingest":"I","journal":"J","resources":"R","zettelkasten":"Z","discreet":[]})",
    };
    for (const char* json : files) {
        write(q(".tarnvale/config.json"), QByteArray(json));
        EXPECT_EQ(VaultLayout::load(vault), guessed) << json;
    }
    write(q(".tarnvale/config.json"),
          QByteArray(R"({"projects":"Work/P","areas":"A","ingest":"I","journal":"J","resources":"R",)"
                     R"("zettelkasten":"Z","discreet":["x"],"extra":true})"));
    EXPECT_EQ(VaultLayout::load(vault).projects, q("Work/P"))
        << "a nested folder and an unknown key are fine";
}

TEST_F(VaultLayoutTest, LayoutFileLinkedOutOfTheVaultIsNotRead)
{
    QTemporaryDir outside;
    QFile file(outside.path() + q("/config.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(VaultLayout{.projects = q("Elsewhere"), .discreet = {}}.encode());
    // Closing flushes the text to disk. Otherwise an empty file could bring about the expected
    // fallback for the wrong reason.
    file.close();
    link(q(".tarnvale/config.json"), file.fileName());
    // The vault has no projects folder to guess from, so the default name shows that "Elsewhere"
    // was not taken.
    EXPECT_EQ(VaultLayout::load(vault).projects, q("1 Projects"));
}

TEST_F(VaultLayoutTest, PlaceholderOfTheLayoutFileIsWaitedForUpToThreeSeconds)
{
    const QString path = VaultLayout::filePath(vault);
    QDir().mkpath(vault + q("/.tarnvale"));
    EXPECT_FALSE(VaultLayout::layoutFileReady(vault)) << "neither file nor placeholder";
    EXPECT_EQ(waited, 0ms);

    FakeCloudFiles::evict(path);
    cloud.arriveAfter(path, 700ms, VaultLayout{.projects = q("From cloud"), .discreet = {}}.encode());
    EXPECT_EQ(VaultLayout::load(vault).projects, q("From cloud"));
    // Polled in 0.2 s steps: at 600 ms the file is still missing, at 800 ms it has been there for
    // 100 ms.
    EXPECT_EQ(waited, 800ms);
    // The file is asked for once, not again on every poll.
    EXPECT_EQ(cloud.requests(), QStringList{path});

    // It never comes: false after 3 s (the deadline is tested after each 0.2 s step), then a guess.
    QFile::remove(path);
    FakeCloudFiles::evict(path);
    cloud.arriveAfter(path, std::chrono::hours(1), {});
    // The counter adds up over the whole test, so the 800 ms from above must go first.
    waited = 0ms;
    EXPECT_EQ(VaultLayout::load(vault), VaultLayout::guess(vault));
    EXPECT_EQ(waited, 3000ms);
}
