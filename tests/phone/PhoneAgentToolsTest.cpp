/*
 * Calls the phone agent's tools by name, the way a model's tool call would, and compares the text
 * and error flag that come back. A test puts notes into the fixture's vault with write, sends JSON
 * arguments through run, and, where a tool edits, reads the file back with bytes. Vault root and
 * calendar are shared state outside the test object, so the fixture installs both before each test
 * and detaches the calendar afterwards. The expected texts take 2026-03-10 as the current day, a
 * date that no test here sets.
 */
#include "phone/PhoneAgentTools.h"

#include "phone/VaultState.h"
#include "support/MemoryDeviceCalendar.h"
#include "VaultFixture.h"

#include <QDir>
#include <QJsonDocument>

// GoogleTest finds a PrintTo through the type of the value it prints, so this stays outside the
// anonymous namespace below. The flag comes first because two results can carry the same text and
// differ only in isError.
void PrintTo(const PhoneAgentTools::Result& r, std::ostream* os)
{
    *os << (r.isError ? "error: " : "ok: ") << r.text.toStdString();
}

namespace {

using Result = PhoneAgentTools::Result;

class PhoneAgentToolsTest : public VaultFixture
{
protected:
    PhoneAgentToolsTest()
    {
        // The tools find the vault through this cached root: once it is cleared, as one test below
        // does, each vault tool fails before doing any work.
        VaultState::setCachedRoot(vault);
        DeviceCalendar::setShared(&calendar);
    }
    // The shared calendar is a pointer to a member of this object. A destructor's body runs before
    // the members are destroyed, so the pointer is cleared while the calendar still exists.
    ~PhoneAgentToolsTest() override { DeviceCalendar::setShared(nullptr); }

    // The vault choice and the calendar's state are taken anew at each call, so a test can change
    // the root or the calendar's status and see the effect on its next run.
    static Result run(const QString& name, const QJsonObject& input = {})
    {
        return PhoneAgentTools::run(name, input, VaultChoice::kept(), DeviceCalendar::shared().kept());
    }
    // Holds string values only, and a repeated key keeps its last value. A test that needs another
    // type, such as a number for a title, builds the QJsonObject itself.
    static QJsonObject args(std::initializer_list<std::pair<QString, QString>> pairs)
    {
        QJsonObject o;
        for (const auto& [k, v] : pairs)
            o.insert(k, v);
        return o;
    }

    MemoryDeviceCalendar calendar;
};

Result ok(const QString& text)
{
    return Result{text, false};
}
Result toolError(const QString& text)
{
    return Result{text, true};
}

TEST_F(PhoneAgentToolsTest, EightDefinitionsInTheirOrderWithStrictStringSchemas)
{
    QStringList names;
    // The schema checks run for every definition, while the names are only collected here and
    // compared as one ordered list after the loop.
    for (const QJsonValue& v : PhoneAgentTools::tools()) {
        const QJsonObject tool = v.toObject();
        names.append(tool.value("name").toString());
        EXPECT_TRUE(tool.value("strict").toBool());
        const QJsonObject schema = tool.value("input_schema").toObject();
        EXPECT_EQ(schema.value("type"), "object");
        EXPECT_TRUE(schema.value("properties").isObject());
        EXPECT_TRUE(schema.value("required").isArray());
        // Compared as a value and not through toBool, because a missing key would also turn into
        // false there. An undefined value is not equal to false, so the key has to be present.
        EXPECT_EQ(schema.value("additionalProperties"), false);
        for (const QJsonValue& p : schema.value("properties").toObject())
            EXPECT_EQ(p.toObject().value("type"), "string");
    }
    EXPECT_EQ(names, (QStringList{"search_notes", "read_note", "next_actions", "due_today", "calendar",
                                  "mark_done", "archive_todo", "capture_note"}));
    // Index 7 is capture_note and index 2, further down, is next_actions; both rely on the order
    // checked just above.
    const QJsonObject capture = PhoneAgentTools::tools().at(7).toObject().value("input_schema").toObject();
    EXPECT_EQ(capture.value("required").toArray(), (QJsonArray{"title", "body"}));
    EXPECT_TRUE(PhoneAgentTools::tools()
                    .at(2)
                    .toObject()
                    .value("input_schema")
                    .toObject()
                    .value("properties")
                    .toObject()
                    .isEmpty());
    // These are the same three tools for which permitRequest returns a question in the permission
    // test below.
    EXPECT_EQ(PhoneAgentTools::writeTools(), (QSet<QString>{"mark_done", "archive_todo", "capture_note"}));
}

TEST_F(PhoneAgentToolsTest, WithoutAVaultOnlyTheCalendarAnswers)
{
    VaultState::setCachedRoot(std::nullopt);
    const Result noVault = toolError(QStringLiteral(
        "No vault folder is kept on this computer. The user can pick it in Settings \u2192 Vault."));
    // The arguments fit search_notes alone, and rm_rf is no tool at all, yet the answer is the
    // same for each. The check for a vault therefore comes before the checks of name and
    // arguments.
    for (const char* name : {"search_notes", "read_note", "next_actions", "due_today", "mark_done",
                             "archive_todo", "capture_note", "rm_rf"})
        EXPECT_EQ(run(name, args({{"query", "x"}})), noVault) << name;
    EXPECT_FALSE(run("calendar").isError);
    // This sentence ends the prompt where the list of vault folders stands when there is a vault.
    EXPECT_TRUE(
        PhoneAgentTools::systemPrompt(VaultChoice::kept())
            .endsWith(QStringLiteral(
                "\n\nNo vault folder is kept on this computer yet, so the vault tools will fail; tell the "
                "user to pick it in Settings \u2192 Vault if they ask about their notes.")));
}

TEST_F(PhoneAgentToolsTest, UnknownToolsAndSearch)
{
    // The file name gives the title "Garden plan" and the front matter gives the summary "Beds";
    // both appear in the second line of the hit.
    write("3 Resources/Garden plan.md", QByteArray("---\nsummary: Beds\n---\nTomatoes go south.\n"));
    EXPECT_EQ(run("rm_rf"), toolError("Unknown tool rm_rf."));
    // The query is trimmed before it is tested, so blanks and a line break count as empty, and so
    // does a missing argument.
    EXPECT_EQ(run("search_notes", args({{"query", "  \n "}})), toolError("Empty query."));
    EXPECT_EQ(run("search_notes"), toolError("Empty query."));
    EXPECT_EQ(run("search_notes", args({{"query", " orchard "}})),
              ok("No note title holds every word of \"orchard\"."));
    const Result hit = run("search_notes", args({{"query", "garden"}}));
    EXPECT_FALSE(hit.isError);
    // The lowercase query finds "Garden", so case does not matter. Only the start is compared,
    // which leaves whatever follows the summary open.
    EXPECT_TRUE(hit.text.startsWith("3 Resources/Garden plan.md\n  Garden plan: Beds"))
        << hit.text.toStdString();
}

TEST_F(PhoneAgentToolsTest, ReadNoteGuardsItsPathAndCutsLongNotes)
{
    // These get a different answer from the well-formed but missing path below, so the shape of a
    // path is judged before the note is looked up.
    for (const char* path : {"a/../b.md", "/etc/passwd.md", "notes/a.txt", "", "..md"})
        EXPECT_EQ(run("read_note", args({{"path", path}})), toolError("Not a note path.")) << path;
    EXPECT_EQ(run("read_note", args({{"path", "Missing.md"}})),
              toolError("That note is not on this computer (the vault's sync has not brought it down)."));
    write("Private.md", QByteArray("---\ntags: [private]\n---\nsecret\n"));
    EXPECT_EQ(run("read_note", args({{"path", "Private.md"}})), toolError("That note is private."));

    // The limit is inclusive: 24000 characters come back whole. With 24001 the last one is dropped
    // and a seven-character mark is added, so a cut answer is 24007 characters long and exceeds
    // the limit itself.
    const QString exact(24000, u'a');
    write("Exact.md", exact);
    EXPECT_EQ(run("read_note", args({{"path", "Exact.md"}})), ok(exact));
    write("Long.md", exact + u'b');
    EXPECT_EQ(run("read_note", args({{"path", "Long.md"}})), ok(exact + QStringLiteral("\n\u2026(cut)")));

    // A link that leads out of the vault is no note of it.
    QTemporaryDir outside;
    QFile secret(outside.path() + "/secret.md");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("outside");
    // Closing flushes the buffered bytes, so the file has its content before the tool is pointed
    // at it.
    secret.close();
    // The path "Out.md" has a proper shape, so the shape check alone lets it pass; only where the
    // link leads can give it away.
    link("Out.md", secret.fileName());
    EXPECT_TRUE(run("read_note", args({{"path", "Out.md"}})).isError);
}

TEST_F(PhoneAgentToolsTest, NextActionsAndDueTodayCarryPathAndLine)
{
    // Having nothing to list is a normal answer and not an error.
    EXPECT_EQ(run("next_actions"), ok("No next actions found."));
    EXPECT_EQ(run("due_today"), ok("Nothing due today."));

    write("1 Projects/Alpha.md",
          QStringLiteral("---\nphase: a\n---\n- [ ] Call Ann \U0001F4C5 2026-03-09\n"));
    write("1 Projects/Hidden.md", QByteArray("---\nphase: h\n---\n- [ ] quiet\n"));
    // The entry "hidden" is lowercase and still covers the note "Hidden". It takes effect on the
    // next run, although the tools have already run once without a config.
    write(".tarnvale/config.json", [] {
        VaultLayout layout;
        layout.discreet = {"hidden"};
        return layout.encode();
    }());
    // The first line shows the task without box and date, while "line:" keeps the raw text that
    // mark_done needs to find it again. The discreet note gives neither path nor line, so the
    // agent has nothing to pass to an edit.
    EXPECT_EQ(run("next_actions"), ok("Alpha: Call Ann\n  path: 1 Projects/Alpha.md\n  line: - [ ] Call Ann "
                                      "\U0001F4C5 2026-03-09\nHidden: (private)"));
    // The date 2026-03-09 is one day before the assumed today, hence "overdue". The task in Hidden
    // has no date and does not show up here at all.
    EXPECT_EQ(run("due_today"),
              ok("2026-03-09 (overdue): Call Ann \u2014 Alpha\n  path: 1 Projects/Alpha.md\n  "
                 "line: - [ ] Call Ann \U0001F4C5 2026-03-09"));
}

TEST_F(PhoneAgentToolsTest, CheckboxLinesMatchExactlyTrimmedOrByOneOpenBox)
{
    const QString note = QStringLiteral("# Plan\n- [ ] Call the plumber\n  - [/] Paint the fence\n"
                                        "- [x] Buy paint\n- [ ] Water plants\n- [ ] Water lawn\n");
    // What comes back is the note's own line and not the text given, so "Paint" yields the fence
    // line with its indent. That match is unique only because "Buy paint" is done and does not
    // count. "Cal" occurs in a single line and is still refused for its length, while "Water" is
    // long enough but fits both the plants and the lawn.
    const struct
    {
        const char* given;
        std::optional<QString> found;
    } cases[] = {
        {"- [ ] Call the plumber", QStringLiteral("- [ ] Call the plumber")},
        {"  - [ ] Call the plumber\t", QStringLiteral("- [ ] Call the plumber")},
        {"- [ ] call THE plumber", QStringLiteral("- [ ] Call the plumber")},
        {"Paint", QStringLiteral("  - [/] Paint the fence")},
        {"plumber", QStringLiteral("- [ ] Call the plumber")},
        // A done box is never found loosely; too short a probe finds nothing; two fits are none.
        {"Buy paint", std::nullopt},
        {"- [ ] Buy", std::nullopt},
        {"Cal", std::nullopt},
        {"Water", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhoneAgentTools::matchLine(c.given, note), c.found) << c.given;
    // The line of a CRLF note is matched without its "\r".
    EXPECT_EQ(PhoneAgentTools::matchLine("- [ ] Call", "- [ ] Call\r\n- [ ] Next\r\n"),
              QStringLiteral("- [ ] Call"));
}

TEST_F(PhoneAgentToolsTest, MarkDoneAndArchiveEditTheNote)
{
    write("1 Projects/Alpha.md",
          QByteArray("---\nphase: a\n---\n- [ ] Call Ann\n- [ ] Call Bob\n- [ ] Send plan\n"));
    // The line is passed with stray blanks and still found. The edit changes the box and appends
    // the mark and today's date.
    EXPECT_EQ(run("mark_done", args({{"path", "1 Projects/Alpha.md"}, {"line", "  - [ ] Call Ann "}})),
              ok(QStringLiteral("Done. The line now reads: - [x] Call Ann \u2705 2026-03-10")));
    // A bare lowercase phrase is enough when exactly one open box fits. This call works on the
    // file as mark_done has just left it.
    EXPECT_EQ(run("archive_todo", args({{"path", "1 Projects/Alpha.md"}, {"line", "send plan"}})),
              ok(QStringLiteral("Done. The line now reads: - [-] Send plan \u274c 2026-03-10")));
    // Comparing all the bytes shows that the front matter and Bob's line came through both edits
    // unchanged.
    EXPECT_EQ(*bytes("1 Projects/Alpha.md"),
              QStringLiteral("---\nphase: a\n---\n- [x] Call Ann \u2705 2026-03-10\n- [ ] Call Bob\n"
                             "- [-] Send plan \u274c 2026-03-10\n")
                  .toUtf8());

    write("1 Projects/Beta.md", QByteArray("- [ ] Call Cy\n- [ ] Call Di\n"));
    // "Call" fits both open boxes, so neither is chosen. The message tells the agent how to obtain
    // a line that is unique.
    EXPECT_EQ(
        run("mark_done", args({{"path", "1 Projects/Beta.md"}, {"line", "Call"}})),
        toolError(
            "No single checkbox in 1 Projects/Beta.md matches that line. Call next_actions or read_note "
            "and pass the exact line."));
    EXPECT_EQ(run("mark_done", args({{"path", "1 Projects/Gone.md"}, {"line", "- [ ] x"}})),
              toolError("That note is not on this computer."));
    // A path leading out of the vault gets the same answer as a missing note, while read_note
    // turns down a path with a parent step by its shape.
    EXPECT_EQ(run("mark_done", args({{"path", "../outside.md"}, {"line", "- [ ] x"}})),
              toolError("That note is not on this computer."));
    // Outside the folders whose to-dos the app edits, the edit's own sentence comes back.
    write("3 Resources/Ref.md", QByteArray("- [ ] Read it\n"));
    // The line matches exactly, so the refusal comes from the folder and not from the search. The
    // bytes are checked afterwards because a refused edit must not have touched the file.
    const Result refused =
        run("mark_done", args({{"path", "3 Resources/Ref.md"}, {"line", "- [ ] Read it"}}));
    EXPECT_TRUE(refused.isError);
    EXPECT_EQ(*bytes("3 Resources/Ref.md"), "- [ ] Read it\n");
}

TEST_F(PhoneAgentToolsTest, CaptureNoteNamesAndWritesANewNote)
{
    // The slash leaves a space, so "a/b" does not run together as "ab". Dots and blanks go from
    // both ends, which also keeps a name from starting with a dot, and a title with nothing usable
    // falls back to a dated name.
    const struct
    {
        const char* title;
        const char* name;
    } names[] = {
        {"a/b: c?", "a b c"},
        {"  ..Plan.  ", "Plan"},
        {"", "Phone capture 2026-03-10"},
        {"#[x]|", "x"},
    };
    for (const auto& n : names)
        EXPECT_EQ(PhoneAgentTools::captureName(n.title), n.name) << n.title;
    // Names are cut at 80 characters.
    EXPECT_EQ(PhoneAgentTools::captureName(QString(100, u'w')), QString(80, u'w'));

    EXPECT_EQ(run("capture_note", args({{"title", "a/b: c?"}, {"body", "Line one"}})),
              ok("Saved as 0 Ingest/a b c.md."));
    // The body arrives without a line break at its end and the saved file has one.
    EXPECT_EQ(*bytes("0 Ingest/a b c.md"),
              "---\ncreated: 2026-03-10\nsource: tarnvale-phone\n---\n\nLine one\n");
    // Taken names, also by an evicted note's placeholder, get a number.
    write("0 Ingest/.a b c 2.md.icloud", QByteArray("placeholder"));
    // "a b c.md" exists from the save above and the placeholder occupies number 2, so the first
    // free number is 3. Ignoring the placeholder would give two notes the same name once the
    // evicted one is downloaded.
    EXPECT_EQ(run("capture_note", args({{"title", "a b c"}, {"body", "again"}})),
              ok("Saved as 0 Ingest/a b c 3.md."));
    EXPECT_EQ(run("capture_note", args({{"body", "untitled"}})),
              ok("Saved as 0 Ingest/Phone capture 2026-03-10.md."));
}

TEST_F(PhoneAgentToolsTest, PermissionAsksNameTheTaskAndNote)
{
    const QString longBody(200, u'z');
    // The questions are built from the input alone, as this test writes no notes. Box and date are
    // stripped from the task, the note's name loses its folder and even a doubled ".md", and a
    // body of 200 characters is cut to 160 without a mark. A title that is not a string reads as
    // "Untitled". An empty optional means the tool runs without asking.
    const struct
    {
        const char* name;
        QJsonObject input;
        std::optional<PhoneAgentTools::Ask> ask;
    } cases[] = {
        {"mark_done",
         args({{"path", "1 Projects/Alpha.md"}, {"line", "  - [ ] Call Ann \U0001F4C5 2026-03-09"}}),
         PhoneAgentTools::Ask{"Mark done", "Call Ann\nin Alpha"}},
        {"archive_todo", args({{"path", "Notes.md.md"}, {"line", "* [/] Paint"}}),
         PhoneAgentTools::Ask{"Archive todo", "Paint\nin Notes"}},
        {"capture_note", args({{"title", "Idea"}, {"body", longBody}}),
         PhoneAgentTools::Ask{"Save a note", "Idea\n" + QString(160, u'z')}},
        {"capture_note", QJsonObject{{"title", 7}, {"body", "b"}},
         PhoneAgentTools::Ask{"Save a note", "Untitled\nb"}},
        {"read_note", args({{"path", "a.md"}}), std::nullopt},
        {"calendar", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhoneAgentTools::permitRequest(c.name, c.input), c.ask) << c.name;
}

TEST_F(PhoneAgentToolsTest, CalendarListsTheWeekOrSaysAccessIsMissing)
{
    calendar.status = DeviceCalendar::Authorization::denied;
    EXPECT_EQ(run("calendar"), toolError("Calendar access is not granted on this computer."));

    calendar.status = DeviceCalendar::Authorization::fullAccess;
    DeviceCalendar::Calendar work;
    work.identifier = "c";
    work.title = "Work";
    calendar.calendarList = {work};
    DeviceCalendar::Event standup;
    standup.title = QStringLiteral("Standup");
    standup.location = QStringLiteral("Room 4");
    standup.start = QDateTime(QDate(2026, 3, 10), QTime(15, 0));
    standup.end = standup.start.addSecs(1800);
    // The identifier ties the event to the calendar "c" declared above.
    standup.calendarIdentifier = "c";
    standup.calendarTitle = "Work";
    calendar.eventList = {standup};

    const Result week = run("calendar");
    EXPECT_FALSE(week.isError);
    const QStringList lines = week.text.split(u'\n');
    // Seven days at two lines each, a label and one entry, make 14. Day d has its label at index
    // 2d and its entry at 2d + 1, so today's event is lines[1]. The size is asserted because the
    // indexing below would otherwise run past the end.
    ASSERT_EQ(lines.size(), 14) << week.text.toStdString();
    // The time in the middle is not compared, only the indent before it and the title and place
    // after it.
    EXPECT_TRUE(lines[1].startsWith("  ") && lines[1].endsWith(QStringLiteral(" Standup \u00b7 Room 4")))
        << lines[1].toStdString();
    for (int day = 1; day < 7; ++day)
        EXPECT_EQ(lines[2 * day + 1], "  (nothing)");
    // With an empty place the line ends after the title, with no separator, and the calendar name
    // "Home" is left out.
    EXPECT_EQ(PhoneAgentTools::dayText(Mission::Day{"Fri", {Mission::Event{"9:00a", "Gym", "", "Home"}}}),
              "Fri\n  9:00a Gym");
}

TEST_F(PhoneAgentToolsTest, SystemPromptIsDatedAndNamesTheLayoutsFolders)
{
    const QStringList guessed = PhoneAgentTools::systemPrompt(VaultChoice::kept()).split("\n\n");
    // Asserted before the parts are indexed: the fifth holds the date and the sixth the folders.
    // No config has been written yet, so these are the default names.
    ASSERT_EQ(guessed.size(), 6);
    EXPECT_TRUE(guessed[0].startsWith("You are Quorrel, the assistant"));
    EXPECT_EQ(guessed[4], "Today is 2026-03-10.");
    EXPECT_EQ(guessed[5],
              "Vault folders: projects in \"1 Projects\", areas in \"2 Areas\", capture in \"0 Ingest\", "
              "daily notes in \"Journal\", reference in \"3 Resources\", permanent notes in "
              "\"5 Zettelkasten\".");

    // Each folder gets a different name, so two that were swapped in the sentence would show. The
    // config is written after the first prompt was built and must still appear in the next one.
    VaultLayout layout;
    layout.projects = "P";
    layout.areas = "A";
    layout.ingest = "In";
    layout.journal = "Days";
    layout.resources = "R";
    layout.zettelkasten = "Z";
    write(".tarnvale/config.json", layout.encode());
    EXPECT_TRUE(PhoneAgentTools::systemPrompt(VaultChoice::kept())
                    .endsWith("Vault folders: projects in \"P\", areas in \"A\", capture "
                              "in \"In\", daily notes in \"Days\", reference "
                              "in \"R\", permanent notes in \"Z\"."));
}

} // namespace
