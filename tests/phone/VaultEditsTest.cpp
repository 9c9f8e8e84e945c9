#include "phone/VaultEdits.h"

#include "VaultText.h"

#include "VaultFixture.h"
#include "phone/LeftoverCleanup.h"
#include "phone/VaultFileWriter.h"
#include "phone/VaultLayout.h"

#include <sys/time.h>

namespace {

// These are compared word for word with what setTodo returns, so a sentence changed there has to
// change here too.
const QString notEditable = QStringLiteral("Not a note this screen may edit.");
const QString moved = QStringLiteral("That todo line moved. Reopen the card.");

} // namespace

class VaultEditsTest : public VaultFixture
{
protected:
    // Hidden files are included so that a leftover temporary copy, whose name starts with a dot,
    // would show up in the comparison.
    QStringList ingestFiles() const
    {
        return QDir(vault + q("/0 Ingest")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    VaultLayout layout;
};

TEST_F(VaultEditsTest, NewNoteWritesExactBytes)
{
    // Outer blanks and breaks are trimmed and the inner \r\n becomes \n, which leaves two lines
    // and one closing break. The first line that remains, Buy milk, gives the file name.
    ASSERT_EQ(VaultEdits::newNote(q("  \r\nBuy milk\r\nand eggs  \n\n"), layout, vault), std::nullopt);
    EXPECT_EQ(ingestFiles(), QStringList{q("Buy milk.md")});
    EXPECT_EQ(bytes(q("0 Ingest/Buy milk.md")),
              QByteArray("---\ncreated: 2026-03-10\nsource: Quorrel\n---\n\nBuy milk\nand eggs\n"));
}

TEST_F(VaultEditsTest, NewNoteOfOnlyBlanksIsRefused)
{
    EXPECT_EQ(VaultEdits::newNote(q(" \n\t\r\n "), layout, vault), q("The note is empty."));
    // The refusal comes before the capture folder is made, so an empty note leaves no trace in the
    // vault.
    EXPECT_FALSE(QFileInfo::exists(vault + q("/0 Ingest")));
}

TEST_F(VaultEditsTest, NoteNames)
{
    // With 59 letters the blank that follows is the 60th character, so the cut falls on it and the
    // name ends without a trailing blank.
    const QString sixty = QString(59, QLatin1Char('a'));
    const QString hundred(100, QLatin1Char('b'));
    // Names longer than 60 characters go back to the last blank within the first 60, even where
    // the cut meets the end of a word: word, a blank and 55 letters make exactly 60, yet just word
    // is left. Without a blank the cut is made at 60. Characters such as / and # act as blanks,
    // and runs of blanks become one. If nothing usable remains, the name is Note with the clock's
    // date.
    const struct
    {
        QString firstLine;
        QString name;
    } cases[] = {
        {q("Re: a/b\\c #tag [x] | y?"), q("Re a b c tag x y")},
        {hundred, hundred.left(60)},
        {sixty + q(" cut here"), sixty},
        {q("word ") + QString(55, QLatin1Char('w')) + q(" next"), q("word")},
        {QString(58, QLatin1Char('c')) + q("   tail"), QString(58, QLatin1Char('c'))},
        {q("..."), q("Note 2026-03-10")},
        {q(" :/?* "), q("Note 2026-03-10")},
        {q("..hidden name"), q("hidden name")},
        {q("bell\x07 and\ttab"), q("bell and tab")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultEdits::noteName(c.firstLine), c.name) << qPrintable(c.firstLine);

    // 60 characters of four bytes each pass 240 bytes: cut on a character boundary.
    QString wide;
    for (int i = 0; i < 60; ++i)
        wide += q("\U0001F600");
    const QString cut = VaultEdits::noteName(wide);
    EXPECT_EQ(cut.toUtf8().size(), 240);
    // Each of these emoji takes two UTF-16 units in a QString, so 60 of them are 120 units and 240
    // bytes, which is the byte limit itself.
    EXPECT_EQ(cut, wide.left(120));
    // A family emoji is one character of 25 bytes and is never split.
    QString families;
    for (int i = 0; i < 12; ++i)
        families += q("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString kept = VaultEdits::noteName(families);
    EXPECT_LE(kept.toUtf8().size(), 240);
    // A remainder would mean a family was cut in the middle. Twelve families are 300 bytes, and
    // nine, at 225 bytes, are the most that fit into 240.
    EXPECT_EQ(kept.toUtf8().size() % 25, 0);
}

TEST_F(VaultEditsTest, SameFirstLineGetsNumberedNames)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(VaultEdits::newNote(q("Same"), layout, vault), std::nullopt);
    // The blank in Same 2.md sorts before the dot in Same.md, so the first note made is listed
    // last.
    EXPECT_EQ(ingestFiles(), (QStringList{q("Same 2.md"), q("Same 3.md"), q("Same.md")}));
}

TEST_F(VaultEditsTest, CreatingNeverReplacesAFile)
{
    const QString path = write(q("0 Ingest/Taken.md"), q("mine"));
    const VaultFileWriter::Creation c = VaultFileWriter::create(path, "new");
    // A taken name has an outcome of its own, apart from Failed, so a caller can tell it from a
    // disk error and go on to another name.
    EXPECT_EQ(c.outcome, VaultFileWriter::Created::Exists);
    EXPECT_EQ(bytes(q("0 Ingest/Taken.md")), QByteArray("mine"));
    EXPECT_EQ(ingestFiles(), QStringList{q("Taken.md")}) << "no temporary file is left";

    // A capture also counts the cloud placeholder of a name as taken.
    FakeCloudFiles::evict(vault + q("/0 Ingest/Idea.md"));
    // If the name were treated as free, the evicted Idea.md would meet a different note under its
    // own name when it came back down.
    const VaultEdits::Creation created =
        VaultEdits::createNote(vault + q("/0 Ingest"), q("Idea"), "x", /*placeholderTakes=*/true);
    EXPECT_EQ(created.fileName, q("Idea 2.md"));
    // Whoever names a new note, its file name has no control characters and fits.
    const VaultEdits::Creation odd = VaultEdits::createNote(vault + q("/0 Ingest"),
                                                            q("a\x01"
                                                              "b") +
                                                                QString(300, QLatin1Char('c')),
                                                            "x", false);
    EXPECT_EQ(odd.error, std::nullopt);
    // The control character goes without leaving a blank, and ab with 238 letters makes 240 bytes
    // before the .md. The literal in the call is split after \x01 because b is a hex digit and
    // would be read as part of the escape.
    EXPECT_EQ(odd.fileName, q("ab") + QString(238, QLatin1Char('c')) + q(".md"));
}

TEST_F(VaultEditsTest, NewNoteFailureIsASentence)
{
    // A plain file in the folder's place makes the write fail even for a root user, which taking
    // away permissions would not do.
    write(q("0 Ingest"), q("a file where the folder should be"));
    const std::optional<QString> error = VaultEdits::newNote(q("Hello"), layout, vault);
    ASSERT_TRUE(error);
    // Just the start is compared, because the rest is the reason for the failure and not part of
    // the fixed wording.
    EXPECT_TRUE(error->startsWith(q("Could not write the note: "))) << qPrintable(*error);

    QTemporaryDir outside;
    link(q("Linked ingest"), outside.path());
    VaultLayout leaving = layout;
    leaving.ingest = q("Linked ingest");
    // The folder name itself looks like one inside the vault; it takes following the link to see
    // that its target lies elsewhere.
    EXPECT_EQ(VaultEdits::newNote(q("Hello"), leaving, vault),
              q("Could not write the note: the capture folder leads out of the vault."));
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

TEST_F(VaultEditsTest, SetTodoRewritesLines)
{
    // A date of the kind being set is kept and not doubled. Marking done adds a done date but
    // leaves a cancel date, cancelling removes the done date, and reopening removes the done date
    // and the completion field but leaves a cancel date. Trailing blanks go. Just a box of one
    // character at the start counts, so [ab] stays as it is and gets the date alone.
    const struct
    {
        const char* line;
        bool done;
        bool cancel;
        const char* result;
    } cases[] = {
        {"- [ ] Pay \U0001F4C5 2026-03-12  ", true, false,
         "- [x] Pay \U0001F4C5 2026-03-12 \u2705 2026-03-10"},
        {"- [x] Pay \u2705 2026-03-01", true, false, "- [x] Pay \u2705 2026-03-01"},
        {"- [ ] Pay \u274C 2026-03-01", true, false, "- [x] Pay \u274C 2026-03-01 \u2705 2026-03-10"},
        {"- [x] Pay \u2705 2026-03-01", false, true, "- [-] Pay \u274C 2026-03-10"},
        {"- [ ] Pay \u274C 2026-03-01", false, true, "- [-] Pay \u274C 2026-03-01"},
        {"- [ ] Pay", true, true, "- [-] Pay \u274C 2026-03-10"},
        {"- [x] Pay \u2705  2026-03-01 [completion:: 2026-03-01]", false, false, "- [ ] Pay"},
        {"- [-] Pay \u274C 2026-03-01", false, false, "- [ ] Pay \u274C 2026-03-01"},
        {"- [ab] no box", true, false, "- [ab] no box \u2705 2026-03-10"},
        {"- [ ] see [b] later", true, false, "- [x] see [b] later \u2705 2026-03-10"},
    };
    for (const auto& c : cases) {
        write(q("1 Projects/P.md"), q("# P\n") + q(c.line) + q("\nlast\n"));
        const VaultEdits::TodoEdit edit =
            VaultEdits::setTodo(q("1 Projects/P.md"), 1, q(c.line), c.done, c.cancel, layout, vault);
        ASSERT_EQ(edit.error, std::nullopt) << c.line;
        EXPECT_EQ(edit.line, q(c.result)) << c.line;
        EXPECT_EQ(bytes(q("1 Projects/P.md")), (q("# P\n") + q(c.result) + q("\nlast\n")).toUtf8()) << c.line;
    }
}

TEST_F(VaultEditsTest, SetTodoFindsTheLineByTextAndKeepsWindowsBreaks)
{
    // Equal lines, Windows breaks and a last line without a break are put together here so that an
    // edit touching more than its one line shows in the bytes.
    write(q("2 Areas/A.md"), QByteArray("- [ ] one\r\n- [ ] two\r\n- [ ] two\r\nend"));
    // The hint points elsewhere: the first line equal to raw is edited.
    VaultEdits::TodoEdit edit =
        VaultEdits::setTodo(q("2 Areas/A.md"), 0, q("- [ ] two"), true, false, layout, vault);
    // The line is passed in and handed back without its \r, although the file keeps it.
    EXPECT_EQ(edit.line, q("- [x] two \u2705 2026-03-10"));
    EXPECT_EQ(bytes(q("2 Areas/A.md")),
              QByteArray("- [ ] one\r\n- [x] two \u2705 2026-03-10\r\n- [ ] two\r\nend"));
    // The hint matches: that very line; -1 finds by text.
    edit = VaultEdits::setTodo(q("2 Areas/A.md"), -1, q("- [ ] one"), false, true, layout, vault);
    EXPECT_EQ(edit.error, std::nullopt);
    // A hint beyond the end of the file is not what fails here, since a hint may be wrong; the
    // text is found nowhere, so nothing is written.
    edit = VaultEdits::setTodo(q("2 Areas/A.md"), 99, q("- [ ] gone"), true, false, layout, vault);
    EXPECT_EQ(edit.error, moved);
    EXPECT_EQ(bytes(q("2 Areas/A.md")),
              QByteArray("- [-] one \u274C 2026-03-10\r\n- [x] two \u2705 2026-03-10\r\n- [ ] two\r\nend"));
}

TEST_F(VaultEditsTest, SetTodoRefusesPathsOutsideTheEditableFolders)
{
    write(q("3 Resources/R.md"), q("- [ ] r"));
    // Two dots are refused even inside a file name: this file exists and its path climbs nowhere,
    // yet it cannot be edited.
    write(q("1 Projects/a..b.md"), q("- [ ] r"));
    write(q("Top.md"), q("- [ ] r"));
    QTemporaryDir outside;
    QFile secret(outside.path() + q("/s.md"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("- [ ] r");
    secret.close();
    // By its text this path lies in an editable folder, and resolving the link is what shows the
    // target outside. Out leads to the same file through a linked folder.
    link(q("1 Projects/escape.md"), secret.fileName());
    link(q("1 Projects/Out"), outside.path());
    // A link to itself has no real target to judge, and it gets the refusal, not the sentence for
    // a note that cannot be read.
    link(q("1 Projects/loop.md"), vault + q("/1 Projects/loop.md"));

    for (const char* path : {"1 Projects/../Top.md", "1 Projects/a..b.md", "1 Projects/R", "3 Resources/R.md",
                             "Top.md", "/1 Projects/x.md", "1 Projects/escape.md", "1 Projects/Out/s.md"})
        EXPECT_EQ(VaultEdits::setTodo(q(path), 0, q("- [ ] r"), true, false, layout, vault).error,
                  notEditable)
            << path;
    EXPECT_EQ(VaultEdits::setTodo(q("1 Projects/loop.md"), 0, q("- [ ] r"), true, false, layout, vault)
                  .error.value_or(QString()),
              notEditable);
    // A missing note in an editable folder passes the path check and fails at reading, hence the
    // different sentence.
    EXPECT_EQ(
        VaultEdits::setTodo(q("1 Projects/missing.md"), 0, q("- [ ] r"), true, false, layout, vault).error,
        q("Could not read the note on this computer."));
    EXPECT_EQ(bytes(q("3 Resources/R.md")), QByteArray("- [ ] r"));
    // The outside file is read back because a write through one of the links would show up here
    // and nowhere in the vault.
    QFile check(secret.fileName());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("- [ ] r"));
}

TEST_F(VaultEditsTest, ReplacingChecksTheFileIsStillWhatWasRead)
{
    const QString path = write(q("1 Projects/P.md"), q("old"));
    // A mode for the owner alone differs from what a new file usually gets, so a replacement that
    // failed to carry the mode over would be noticed.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // The callback answers whether the file is still the one that was read; false ends the
    // replacement with the old content in place.
    VaultFileWriter::Replacement r = VaultFileWriter::replace(path, "new", [] { return false; });
    EXPECT_EQ(r.outcome, VaultFileWriter::Replaced::Stale);
    EXPECT_EQ(bytes(q("1 Projects/P.md")), QByteArray("old"));
    r = VaultFileWriter::replace(path, "new", [] { return true; });
    EXPECT_EQ(r.outcome, VaultFileWriter::Replaced::Written);
    EXPECT_EQ(bytes(q("1 Projects/P.md")), QByteArray("new"));
    // Qt also reports the rights of the current user as separate flags, so the mask keeps just the
    // owner, group and other bits for the comparison.
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & modeBits, QFile::ReadOwner | QFile::WriteOwner)
        << "the note's mode is kept";
    EXPECT_EQ(QDir(vault + q("/1 Projects")).entryList(QDir::Files | QDir::Hidden), QStringList{q("P.md")});
}

TEST_F(VaultEditsTest, NotesWithLongNamesCanBeEditedAndFailuresSayWhy)
{
    // A note named to the file system's limit.
    const QString name = QString(251, QLatin1Char('n')) + q(".md");
    // The name is 251 letters plus .md, 254 bytes, where file systems commonly allow 255. A
    // temporary copy named by lengthening the note's own name would not fit.
    write(q("Journal/") + name, q("- [ ] long"));
    const VaultEdits::TodoEdit edit =
        VaultEdits::setTodo(q("Journal/") + name, 0, q("- [ ] long"), true, false, layout, vault);
    EXPECT_EQ(edit.error, std::nullopt);

    // This form takes no staleness check and returns the reason itself instead of an outcome. The
    // missing folder is not made on the way.
    EXPECT_EQ(VaultFileWriter::replace(vault + q("/No folder/x.md"), "x"), q("No such file or directory"));
    const VaultFileWriter::Creation c = VaultFileWriter::create(vault + q("/No folder/x.md"), "x");
    EXPECT_EQ(c.outcome, VaultFileWriter::Created::Failed);
    EXPECT_EQ(c.error, q("No such file or directory"));
}

TEST_F(VaultEditsTest, AtStartTheCopiesOfSavesCutShortGoFromTheVaultAndTheAppsFolders)
{
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // The files are created during the test, so those that play leftovers from an earlier process
    // have to be dated back by hand.
    auto age = [](const QString& path, const QDateTime& when) {
        const struct timeval times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0) << qPrintable(path);
    };
    const QDateTime earlier = started.addSecs(-3600);
    const struct
    {
        // The whole name has to match: a leading dot, vault, two numbers and .tmp at the very end.
        // Each near miss below breaks one part of that.
        const char* rel;
        bool old;
        bool removed;
    } cases[] = {
        {"0 Ingest/.vault-4242-0.tmp", true, true},
        {".vault-4242-1.tmp", true, true},
        {"1 Projects/Deep/er/.vault-77-12.tmp", true, true},
        {".tarnvale/.vault-4242-2.tmp", true, true},
        // A save of this process, or of one that started just before it, may still be going on.
        {"0 Ingest/.vault-4242-3.tmp", false, false},
        // Not ours: other names, or inside folders the app never writes to.
        {"0 Ingest/.vault-4242-x.tmp", true, false},
        {"0 Ingest/vault-4242-4.tmp", true, false},
        {"0 Ingest/.vault-4242-5.tmp.md", true, false},
        {".obsidian/.vault-4242-6.tmp", true, false},
        {"1 Projects/.hidden/.vault-4242-7.tmp", true, false},
        {"1 Projects/Plan.md", true, false},
    };
    for (const auto& c : cases) {
        const QString path = write(q(c.rel), QByteArray("half a note"));
        if (c.old)
            age(path, earlier);
    }
    // Links are neither removed nor followed.
    QTemporaryDir outside;
    // This copy is old and has a matching name, so the links leading to it are the one thing that
    // keeps it from being removed.
    const QString outsideCopy = outside.path() + q("/.vault-1-1.tmp");
    QFile(outsideCopy).open(QIODevice::WriteOnly);
    age(outsideCopy, earlier);
    link(q("Linked"), outside.path());
    link(q("0 Ingest/.vault-4242-8.tmp"), outsideCopy);
    // The app's own private files, next to the vault's.
    const QString history = home.dataHome() + q("/Dunmere/history/.chat.json.tmp-0123456789abcdef");
    QDir().mkpath(QFileInfo(history).path());
    QFile(history).open(QIODevice::WriteOnly);
    age(history, earlier);

    // run() is given just a time, so the vault it searches is set through the cached root.
    VaultState::setCachedRoot(vault);
    // Four copies in the vault and one in the app's history folder make five.
    EXPECT_EQ(LeftoverCleanup::run(started), 5);
    for (const auto& c : cases)
        EXPECT_EQ(bytes(q(c.rel)).has_value(), !c.removed) << c.rel;
    EXPECT_TRUE(QFileInfo::exists(outsideCopy));
    // isSymLink looks at the link itself, while exists would follow it and answer for the outside
    // copy.
    EXPECT_TRUE(QFileInfo(vault + q("/0 Ingest/.vault-4242-8.tmp")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(history));
    // The process's own cut-off lies before it started.
    EXPECT_LT(LeftoverCleanup::cutoff(), started.addSecs(-LeftoverCleanup::kMarginSeconds + 1));
}
