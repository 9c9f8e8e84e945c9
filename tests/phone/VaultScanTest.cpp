/*
 * Writes notes, links and placeholders into a temporary vault and checks how they are found, read
 * and turned into tasks. scan() lists files, read() gives the text of one if it lies in the vault
 * and is valid UTF-8, checkboxLines() splits such text into tasks, and rollups() and openTasks()
 * combine these for notes with a phase. The fetch tests go through the fake cloud instead: they
 * evict files, set a budget and look at the requests made and the time waited. That deadline is
 * shared by successive fetches, so a test that needs a new wait must call budget() again.
 */
#include "phone/VaultScan.h"

#include "VaultText.h"

#include "VaultFixture.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Sorted, since the tests don't count on the order of the walk. The sort goes by character code,
// so capitals come before small letters, as in "Home" before "alias".
QStringList rels(QList<VaultFile> files)
{
    QStringList out;
    for (const VaultFile& f : files)
        out.append(f.rel);
    out.sort();
    return out;
}

} // namespace

using VaultScanTest = VaultFixture;

// A placeholder ".Plan.md.icloud" stands for "Plan.md" and is listed under that name, although it
// starts with a dot like the hidden entries that are skipped. ".other.icloud" names no Markdown
// note and is left out. The extension matches in any case, so "Notes.MD" is a note.
TEST_F(VaultScanTest, WalkListsNotesPlaceholdersAndSkipsHiddenEntries)
{
    write(q("1 Projects/Alpha/Alpha.md"), q("a"));
    write(q("1 Projects/Alpha/Deep/Notes.MD"), q("b"));
    write(q("1 Projects/Alpha/.draft.md"), q("hidden"));
    write(q("1 Projects/Alpha/picture.png"), q("x"));
    write(q("1 Projects/.obsidian/workspace.md"), q("hidden folder"));
    write(q("1 Projects/Alpha/.Plan.md.icloud"), q("placeholder"));
    write(q("1 Projects/Alpha/.other.icloud"), q("placeholder of no note"));

    QList<VaultFile> files;
    VaultScan::scan(q("1 Projects"), vault, files);
    EXPECT_EQ(rels(files), (QStringList{q("1 Projects/Alpha/Alpha.md"), q("1 Projects/Alpha/Deep/Notes.MD"),
                                        q("1 Projects/Alpha/Plan.md")}));
    const auto plan =
        std::find_if(files.cbegin(), files.cend(), [](const VaultFile& f) { return f.name == q("Plan"); });
    ASSERT_NE(plan, files.cend());
    // The path is that of the note to come, not of the placeholder, so it can be read once the
    // download is done.
    EXPECT_EQ(plan->path, vault + q("/1 Projects/Alpha/Plan.md"));
    EXPECT_FALSE(QFileInfo::exists(plan->path));
    const auto notes =
        std::find_if(files.cbegin(), files.cend(), [](const VaultFile& f) { return f.name == q("Notes"); });
    ASSERT_NE(notes, files.cend());
    // A file on disk brings its own modification time.
    EXPECT_GT(notes->mtime, VaultFile::distantPast());

    // A folder that is not there adds nothing.
    files.clear();
    VaultScan::scan(q("Nowhere"), vault, files);
    EXPECT_TRUE(files.isEmpty());
}

TEST_F(VaultScanTest, LinksAreNotFollowedOutOfTheVaultNorRound)
{
    QTemporaryDir outside;
    QFile secret(outside.path() + q("/secret.md"));
    // ASSERT, because without this file the link tests would pass with nothing to leak.
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("- [ ] outside 📅 2026-03-01\n");
    secret.close();
    write(q("2 Areas/Home/Home.md"), q("- [ ] inside"));

    link(q("2 Areas/Linked folder"), outside.path());             // a link to a folder is not walked
    link(q("2 Areas/leak.md"), outside.path() + q("/secret.md")); // listed, never read
    // The two links point at each other, so neither ever resolves to a file; listing them must
    // still end.
    link(q("2 Areas/loop.md"), vault + q("/2 Areas/loop2.md"));
    link(q("2 Areas/loop2.md"), vault + q("/2 Areas/loop.md"));
    link(q("2 Areas/alias.md"), vault + q("/2 Areas/Home/Home.md")); // a link inside the vault reads
    link(q("Escape"), outside.path());                               // a layout folder that leaves

    QList<VaultFile> files;
    VaultScan::scan(q("2 Areas"), vault, files);
    EXPECT_EQ(rels(files), (QStringList{q("2 Areas/Home/Home.md"), q("2 Areas/alias.md"),
                                        q("2 Areas/leak.md"), q("2 Areas/loop.md"), q("2 Areas/loop2.md")}));
    for (const VaultFile& f : files) {
        // Listing and reading are separate steps: scan() names a link to a file without judging
        // its target, and read() decides by where the path really leads. It gets the vault's root
        // for that reason.
        const std::optional<QString> text = VaultScan::read(vault, f.path);
        if (f.name == q("Home") || f.name == q("alias"))
            EXPECT_EQ(text, q("- [ ] inside")) << qPrintable(f.rel);
        else
            EXPECT_EQ(text, std::nullopt) << qPrintable(f.rel);
    }

    // scan() gets the same list again, so earlier entries must go before the next check.
    files.clear();
    VaultScan::scan(q("Escape"), vault, files);
    EXPECT_TRUE(files.isEmpty());
}

TEST_F(VaultScanTest, ReadGivesNothingForMissingDirectoriesAndNonUtf8)
{
    write(q("empty.md"), QByteArray());
    // In UTF-8 the byte 0xE9 opens a three-byte character. Here the text ends right after it, an
    // error that a decoder notices only if it looks for an unfinished character at the end.
    write(q("latin1.md"), QByteArray("caf\xe9"));
    // Here a blank follows where a continuation byte is due, so the error lies in the middle of
    // the text.
    write(q("latin1b.md"), QByteArray("caf\xe9 au lait"));
    QDir().mkpath(vault + q("/folder.md"));
    // An empty note is a value, an empty string; nullopt is kept for what can't be read.
    EXPECT_EQ(VaultScan::read(vault, vault + q("/empty.md")), QString());
    EXPECT_EQ(VaultScan::read(vault, vault + q("/missing.md")), std::nullopt);
    EXPECT_EQ(VaultScan::read(vault, vault + q("/latin1.md")), std::nullopt);
    EXPECT_EQ(VaultScan::read(vault, vault + q("/latin1b.md")), std::nullopt);
    EXPECT_EQ(VaultScan::read(vault, vault + q("/folder.md")), std::nullopt);
}

// A checkbox is an optional indent, a bullet (-, *, + or a number with '.' or ')'), a blank, and
// one character in square brackets. One blank after the bracket is the separator and any further
// one belongs to the text, so "- [ ]  two blanks" gives " two blanks". The mark is one character,
// not one code unit: the emoji takes two UTF-16 units and still counts, "xx" doesn't.
TEST_F(VaultScanTest, CheckboxGrammar)
{
    const struct
    {
        const char* line;
        bool checkbox;
        const char* mark;
        const char* text;
    } cases[] = {
        {"  1) [x] word", true, "x", "word"},
        {"-[ ] word", false, "", ""},
        {"- [ ]", true, " ", ""},
        {"- [ ]  two blanks", true, " ", " two blanks"},
        {"* [/] started", true, "/", "started"},
        {"+ [?] asked", true, "?", "asked"},
        {"12. [X] done", true, "X", "done"},
        {"\t- [-] cancelled", true, "-", "cancelled"},
        {"- [\U0001F600] emoji mark", true, "\U0001F600", "emoji mark"},
        {"- [xx] two", false, "", ""},
        {"-- [ ] double", false, "", ""},
        {"1.[ ] tight", false, "", ""},
        {"text - [ ] later", false, "", ""},
    };
    for (const auto& c : cases) {
        const QList<VaultTask> tasks = VaultScan::checkboxLines(q(c.line), q("n.md"));
        // ASSERT, because tasks[0] below would be out of range on an empty list.
        ASSERT_EQ(tasks.size(), c.checkbox ? 1 : 0) << c.line;
        if (c.checkbox) {
            EXPECT_EQ(tasks[0].mark, q(c.mark)) << c.line;
            EXPECT_EQ(tasks[0].text, q(c.text)) << c.line;
            // raw is the line as written, indent included.
            EXPECT_EQ(tasks[0].raw, q(c.line)) << c.line;
        }
    }
    // Done and cancelled both count as closed; a started task, '/', is still open.
    EXPECT_TRUE(VaultScan::isClosed(q("x")));
    EXPECT_TRUE(VaultScan::isClosed(q("X")));
    EXPECT_TRUE(VaultScan::isClosed(q("-")));
    EXPECT_FALSE(VaultScan::isClosed(q(" ")));
    EXPECT_FALSE(VaultScan::isClosed(q("/")));
}

TEST_F(VaultScanTest, CheckboxLinesNumberLinesAndSkipFences)
{
    const QString text =
        q("- [ ] zero\n\n```\n- [ ] fenced\n~~~\n- [ ] five\n  ~~~js\n- [ ] fenced\n   ```  \n"
          "- [x] nine\r\n- [ ] ten\r\n");
    const QList<VaultTask> tasks = VaultScan::checkboxLines(text, q("p.md"));
    ASSERT_EQ(tasks.size(), 4);
    EXPECT_EQ(tasks[0], (VaultTask{q("p.md"), 0, q("- [ ] zero"), q(" "), q("zero")}));
    EXPECT_EQ(tasks[1].line, 5);
    // A Windows line break: the line is seen without its "\r".
    EXPECT_EQ(tasks[2], (VaultTask{q("p.md"), 9, q("- [x] nine"), q("x"), q("nine")}));
    EXPECT_EQ(tasks[3], (VaultTask{q("p.md"), 10, q("- [ ] ten"), q(" "), q("ten")}));
    EXPECT_EQ(VaultScan::checkboxLines(QString(), q("e.md")).size(), 0);
}

TEST_F(VaultScanTest, ReplaceMark)
{
    // Just the checkbox's own mark changes; the later "[b]" has one character too and stays.
    EXPECT_EQ(VaultScan::replaceMark(q("- [ ] call [b] later"), q("x")), q("- [x] call [b] later"));
    // A line without a checkbox comes back unchanged instead of failing.
    EXPECT_EQ(VaultScan::replaceMark(q("no [box] here"), q("x")), q("no [box] here"));
    EXPECT_EQ(VaultScan::replaceMark(q("plain"), q("x")), q("plain"));
}

// The phase must hold something: a list will do, blanks alone won't. A tag bars the note even when
// "private" is merely part of it, as in "privateer" or "#work/private-ish", and it does so from
// the front matter and from the body.
TEST_F(VaultScanTest, RollupNeedsAPhaseAndNoPrivateTag)
{
    const struct
    {
        const char* text;
        bool rollup;
    } cases[] = {
        {"---\nphase: Build\n---\n", true},
        {"---\nphase:\n  - one\n---\n", true},
        {"---\nphase:    \n---\n", false},
        {"---\nstatus: x\n---\n", false},
        {"no front matter", false},
        {"---\nphase: Build\ntags: [privateer]\n---\n", false},
        {"---\nphase: Build\n---\nbody #work/private-ish\n", false},
        {"---\nphase: Build\ntags: [work]\n---\n", true},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A new number for each case, so no case reads the file of another.
        const QString rel = q("1 Projects/N%1.md").arg(i++);
        const QString path = write(rel, q(c.text));
        const std::optional<VaultRollup> r =
            VaultScan::rollup(vault, VaultFile{rel, QFileInfo(path).completeBaseName(), path, {}});
        EXPECT_EQ(r.has_value(), c.rollup) << c.text;
    }
    // This file was never written: an unreadable note gives no rollup.
    EXPECT_FALSE(VaultScan::rollup(vault, VaultFile{q("x.md"), q("x"), vault + q("/x.md"), {}}));
}

// Names sort without regard to case; by character code "Gamma" would come before "beta". A note
// without a phase, such as "loose", is no rollup.
TEST_F(VaultScanTest, RollupsAreSortedByNameAndOpenTasksReachSiblings)
{
    write(q("1 Projects/beta.md"), q("---\nphase: b\n---\n- [ ] beta one\n- [x] beta done\n"));
    write(q("1 Projects/Alpha/Alpha.md"),
          q("---\nphase: a\n---\n- [x] done\n- [ ] own %%c%% \U0001F4C5 2026-03-01\n"));
    write(q("1 Projects/Alpha/Zed.md"), q("- [/] sibling\n"));
    write(q("1 Projects/Alpha/Sub/Deep.md"), q("- [ ] deep\n- [-] gone\n"));
    write(q("1 Projects/Gamma.md"), q("---\nphase: g\n---\n"));
    write(q("1 Projects/loose.md"), q("- [ ] no phase\n"));

    const QList<VaultRollup> rollups = VaultScan::rollups(vault, q("1 Projects"));
    QStringList names;
    for (const VaultRollup& r : rollups)
        names.append(r.file.name);
    EXPECT_EQ(names, (QStringList{q("Alpha"), q("beta"), q("Gamma")}));

    // Nested in its own folder: the note's lines first, then the folder's other notes.
    QList<VaultTask> tasks = VaultScan::openTasks(vault, rollups[0]);
    ASSERT_GE(tasks.size(), 3);
    EXPECT_EQ(tasks[0], (VaultTask{q("1 Projects/Alpha/Alpha.md"), 4,
                                   q("- [ ] own %%c%% \U0001F4C5 2026-03-01"), q(" "), q("own")}));
    // The order among the other notes is not fixed, so they are sorted before the comparison.
    // "gone" is missing because '-' closes a task, and "sibling" is there because '/' doesn't.
    QStringList rest;
    for (qsizetype i = 1; i < tasks.size(); ++i)
        rest.append(tasks[i].path + q(":") + tasks[i].text);
    rest.sort();
    EXPECT_EQ(rest,
              (QStringList{q("1 Projects/Alpha/Sub/Deep.md:deep"), q("1 Projects/Alpha/Zed.md:sibling")}));

    // Directly in the layout folder: only the note itself.
    tasks = VaultScan::openTasks(vault, rollups[1]);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].text, q("beta one"));
}

TEST_F(VaultScanTest, FetchWithEverythingPresentAsksNothing)
{
    // The file is on disk, so the budget of 12 s must stay untouched.
    const QString path = write(q("0 Ingest/a.md"), q("a"));
    budget(12s);
    VaultScan::fetch({VaultFile{q("0 Ingest/a.md"), q("a"), path, {}}});
    EXPECT_TRUE(cloud.requests().isEmpty());
    EXPECT_EQ(waited, 0ms);
}

TEST_F(VaultScanTest, FetchWithThePastDeadlineAsksButDoesNotWait)
{
    const QString path = vault + q("/0 Ingest/a.md");
    QDir().mkpath(vault + q("/0 Ingest"));
    FakeCloudFiles::evict(path);
    cloud.arriveAfter(path, 400ms, "- [ ] a");
    // No budget() call comes before this, so there is no time left. The request still goes out,
    // which lets a later read find the note.
    VaultScan::fetch({VaultFile{q("0 Ingest/a.md"), q("a"), path, {}}});
    EXPECT_EQ(cloud.requests(), QStringList{path});
    EXPECT_EQ(waited, 0ms);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(VaultScanTest, FetchWaitsForArrivalsWithinTheBudget)
{
    QDir().mkpath(vault + q("/0 Ingest"));
    const QString early = vault + q("/0 Ingest/early.md");
    const QString late = vault + q("/0 Ingest/late.md");
    FakeCloudFiles::evict(early);
    FakeCloudFiles::evict(late);
    // The two times fall between polls on purpose: early is seen at 600 ms, late at 1200 ms, and
    // the wait goes on until the slower one is there.
    cloud.arriveAfter(early, 500ms, "e");
    cloud.arriveAfter(late, 1100ms, "l");

    budget(12s);
    VaultScan::fetch({VaultFile{q("0 Ingest/early.md"), q("early"), early, {}},
                      VaultFile{q("0 Ingest/late.md"), q("late"), late, {}}});
    EXPECT_EQ(waited, 1200ms) << "polled every 0.2 s until both were there";
    EXPECT_TRUE(QFileInfo::exists(early));
    EXPECT_TRUE(QFileInfo::exists(late));

    // A note that never comes: the wait ends at the deadline, at most one step after it.
    const QString never = vault + q("/0 Ingest/never.md");
    FakeCloudFiles::evict(never);
    // Reset, so that the next figure covers the new wait alone.
    waited = 0ms;
    budget(1s);
    VaultScan::fetch({VaultFile{q("0 Ingest/never.md"), q("never"), never, {}}});
    // Five steps of 0.2 s use up the budget of 1 s exactly.
    EXPECT_EQ(waited, 1000ms);

    // One deadline bounds every wait of a read: a later fetch returns at once.
    waited = 0ms;
    VaultScan::fetch({VaultFile{q("0 Ingest/never.md"), q("never"), never, {}}});
    EXPECT_EQ(waited, 0ms);
    // One request from each of the two calls: a spent deadline stops the waiting, not the asking.
    EXPECT_EQ(cloud.requests().count(never), 2);
}
