/*
 * Tests the mission screen's Today, Ingest, next-action and quick-note sections, plus the note
 * links they open. The pure parts (links, badges, private paths, action lists) run over tables of
 * cases, while the section models run against a fake server. Those tests fill `feed` before
 * `start()`, or change it and call `reload()`, then read the model, run an action and compare the
 * request body that reached the server. Handlers often keep the responder instead of answering,
 * which holds a job in flight so that pending and hidden rows can be checked before the reply goes
 * out.
 */
#include "SectionFixture.h"

#include "core/HomeBaseStore.h"

#include "mission/MissionScreenState.h"
#include "mission/sections/IngestRowActions.h"
#include "mission/sections/IngestSectionModel.h"
#include "mission/sections/NextRow.h"
#include "mission/sections/NoteLink.h"
#include "mission/sections/QuickNoteModel.h"
#include "mission/sections/TodaySectionsModel.h"
#include "platform/KeyValueStore.h"

#include <QSignalSpy>

using namespace MissionFixtures;

namespace {

// Builds one row as the feed's JSON carries it. The path comes from the name, so "Idea" gives "0
// Ingest/Idea.md"; a test that needs another path or a proposal overwrites or adds the key
// afterwards.
QJsonObject ingestRow(const QString& name, const QString& kind = QStringLiteral("note"))
{
    return {{"name", name},
            {"path", QString(QStringLiteral("0 Ingest/") + name + QStringLiteral(".md"))},
            {"kind", kind},
            {"age", "2h"},
            {"gist", "gist"}};
}

// Builds a parsed row directly, without a feed. Absent and empty proposals are different inputs:
// `std::nullopt` means no proposal, while an empty `QString` still counts as one and turns
// "Triage" into "File".
Mission::IngestRow rowOf(const QString& kind, std::optional<QString> proposed = std::nullopt,
                         std::optional<QString> privateReason = std::nullopt)
{
    Mission::IngestRow row;
    row.name = QStringLiteral("Item");
    row.path = QStringLiteral("0 Ingest/Item.pdf");
    row.kind = kind;
    row.proposed = std::move(proposed);
    row.privateReason = std::move(privateReason);
    return row;
}

// Builds a due item for the feed. `raw` is the whole checkbox line, which done and archive
// requests send back beside path and line number. The due date is fixed, so `overdue` alone
// separates late items from the others.
QJsonObject due(const QString& path, int line, const QString& text, bool overdue)
{
    return {{"path", path},   {"line", line},      {"raw", QString(QStringLiteral("- [ ] ") + text)},
            {"mark", " "},    {"text", text},      {"due", "2024-05-01"},
            {"file", "Note"}, {"overdue", overdue}};
}

// Takes names separated by commas. The sections see the change on their next call, with no reload
// of the feed.
void setMissing(const QString& missing)
{
    KeyValueStore::standard().setValue(QStringLiteral("missionMissing"), missing);
}

// Keeps the order of the entries, so comparing the result also checks the order in which the
// actions are offered.
QStringList titles(const QList<RowActions::Entry>& entries)
{
    QStringList out;
    for (const RowActions::Entry& e : entries)
        out.append(e.title);
    return out;
}

// Looks an action up by its title and returns a copy, so the caller may pass a temporary list and
// run the entry afterwards.
RowActions::Entry entryTitled(const QList<RowActions::Entry>& entries, const QString& title)
{
    for (const RowActions::Entry& e : entries) {
        if (e.title == title)
            return e;
    }
    // ADD_FAILURE marks the test as failed but lets it go on, which a function returning a value
    // needs; the ASSERT macros only work in functions returning void.
    ADD_FAILURE() << "no entry " << title.toStdString();
    RowActions::Entry none;
    none.run = [] {};
    return none;
}

} // namespace

// --- Note links -------------------------------------------------------------------------------

class NoteLinkTest : public ::testing::Test
{
protected:
    // Declared before the device services, so it is set up before them and torn down after them.
    TempHome home;
    ScopedDeviceServices device;
};

// The vault name is the last part of the kept folder, with a trailing slash ignored:
// "/home/u/vault-1_x.y/" gives "vault-1_x.y". With no folder kept, the link names "second_brain".
TEST_F(NoteLinkTest, LinksEncodeThePathCleanTheHeadingAndNameTheKeptVault)
{
    struct Case
    {
        std::optional<QString> vault;
        QString path;
        // An absent heading adds nothing to the link, but an empty one still adds the separator,
        // so "Note" becomes "Note%23".
        std::optional<QString> heading;
        QString link;
    };
    // Headings lose the characters [ ] | # and ^, but the spaces around them stay. "Mon [x] |
    // a#b^c" becomes "Mon x  abc" with two spaces where the bar stood, hence the doubled %20. The
    // # that joins path and heading is itself encoded as %23, because it belongs to the value of
    // `file` and must not start a URL fragment.
    const QList<Case> cases{
        {std::nullopt, "1 Projects/Alpha", std::nullopt,
         "obsidian://open?vault=second_brain&file=1%20Projects%2FAlpha"},
        {"/home/u/My Notes", "Note", std::nullopt, "obsidian://open?vault=My%20Notes&file=Note"},
        {"/home/u/vault-1_x.y/", "Note", std::nullopt, "obsidian://open?vault=vault-1_x.y&file=Note"},
        {std::nullopt, "System/Ingest Log", QStringLiteral("Mon [x] | a#b^c"),
         "obsidian://open?vault=second_brain&file=System%2FIngest%20Log%23Mon%20x%20%20abc"},
        {std::nullopt, "Note", QString(), "obsidian://open?vault=second_brain&file=Note%23"},
        {std::nullopt, "Caf\u00e9 \u65e5\u8a18", std::nullopt,
         "obsidian://open?vault=second_brain&file=Caf\u00e9%20\u65e5\u8a18"},
        {std::nullopt, "a&b?c=d+e%f", std::nullopt,
         "obsidian://open?vault=second_brain&file=a%26b%3Fc%3Dd%2Be%25f"},
        {std::nullopt, "back\\slash", QStringLiteral("x\\y"),
         "obsidian://open?vault=second_brain&file=back%5Cslash%23x%5Cy"},
        {std::nullopt, "\U0001F600", std::nullopt, "obsidian://open?vault=second_brain&file=%F0%9F%98%80"},
    };
    for (const Case& c : cases) {
        // Each case sets both the folder and the chosen flag, because the device services are
        // shared by the whole loop and would otherwise keep the values of the case before.
        device.vault->folder = c.vault;
        device.vault->chosen = c.vault.has_value();
        // Both sides pass through QUrl's full encoding, so a letter written plainly in the
        // expected link, such as the accented e, compares equal to its percent form.
        EXPECT_EQ(obsidianURL(c.path, c.heading).toString(QUrl::FullyEncoded),
                  QUrl(c.link).toString(QUrl::FullyEncoded))
            << c.path.toStdString();
        EXPECT_EQ(obsidianURL(c.path, c.heading).scheme(), QStringLiteral("obsidian"));
    }
}

// The cut does not look for a dot or for "md". "Notes.txt" therefore keeps its dot, and a path of
// three characters or fewer becomes empty instead of failing.
TEST_F(NoteLinkTest, DroppingTheExtensionTakesThreeCharactersWhateverTheyAre)
{
    EXPECT_EQ(withoutExtension(QStringLiteral("1 Projects/Alpha/Plan.md")),
              QStringLiteral("1 Projects/Alpha/Plan"));
    EXPECT_EQ(withoutExtension(QStringLiteral("Notes.txt")), QStringLiteral("Notes."));
    EXPECT_EQ(withoutExtension(QStringLiteral(".md")), QString());
    EXPECT_EQ(withoutExtension(QStringLiteral("ab")), QString());
    // Characters, not halves of them: a face beyond the basic plane and a letter with its accent
    // each count once and go whole.
    struct Case
    {
        QString path;
        QString stem;
    };
    for (const Case& c : QList<Case>{
             {QStringLiteral("Plan.\U0001F600d"), QStringLiteral("Plan")},
             {QStringLiteral("Trip \U0001F600.md"), QStringLiteral("Trip \U0001F600")},
             {QStringLiteral("Caf\u0065\u0301.md"), QStringLiteral("Caf\u0065\u0301")},
             {QStringLiteral("Notes/e\u0301md"), QStringLiteral("Notes/")},
             {QStringLiteral("\U0001F600\U0001F600"), QString()},
             {QStringLiteral("a\U0001F600\U0001F600"), QString()},
             {QStringLiteral("ab\U0001F600\U0001F600"), QStringLiteral("a")},
         }) {
        const QString stem = withoutExtension(c.path);
        EXPECT_EQ(stem, c.stem) << c.path.toStdString();
        // A stem that ends in a high surrogate would mean that a pair had been split and half a
        // character left behind.
        EXPECT_FALSE(!stem.isEmpty() && stem.back().isHighSurrogate()) << c.path.toStdString();
    }
    EXPECT_EQ(obsidianEncoded(QStringLiteral("a b/c")), QStringLiteral("a%20b%2Fc"));
}

// --- Next-action rows -------------------------------------------------------------------------

TEST(NextRowTest, FolderBadgeAndPendingKeyFollowThePath)
{
    // The folder is told by a case-sensitive prefix of the path, with no slash required after it.
    // "1 Projectsx/Roof.md" thus counts as a project, while "1 projects/Roof.md" and "x/1
    // Projects/Roof.md" fall to `other` with an empty badge.
    struct Case
    {
        QString path;
        NextRow::Folder folder;
        QString badge;
    };
    for (const Case& c : QList<Case>{{"1 Projects/Roof.md", NextRow::Folder::projects, "PROJ"},
                                     {"1 Projectsx/Roof.md", NextRow::Folder::projects, "PROJ"},
                                     {"2 Areas/Home.md", NextRow::Folder::areas, "AREA"},
                                     {"1 projects/Roof.md", NextRow::Folder::other, ""},
                                     {"x/1 Projects/Roof.md", NextRow::Folder::other, ""}}) {
        NextRow row;
        row.next.path = c.path;
        EXPECT_EQ(row.folder(), c.folder) << c.path.toStdString();
        EXPECT_EQ(row.badge(), c.badge);
    }
    NextRow none;
    none.next.path = QStringLiteral("1 Projects/Roof.md");
    EXPECT_FALSE(none.pendingKey());
    EXPECT_FALSE(none.isPending({QStringLiteral("1 Projects/Roof.md#0")}));

    Mission::Due item;
    item.path = QStringLiteral("2 Areas/Home.md");
    item.line = 7;
    item.file = QStringLiteral("Home");
    item.due = QStringLiteral("2024-05-01");
    item.overdue = true;
    // A due item becomes a row whose name is the item's file. Its pending key joins path and line
    // number, here "2 Areas/Home.md" and 7, so two items in one note can be pending separately.
    const NextRow overdue = NextRow::fromDue(item);
    EXPECT_EQ(overdue.next.name, QStringLiteral("Home"));
    EXPECT_EQ(overdue.note, QStringLiteral("overdue 2024-05-01"));
    EXPECT_TRUE(overdue.warn);
    EXPECT_FALSE(overdue.compact);
    EXPECT_FALSE(overdue.isNext);
    EXPECT_EQ(overdue.pendingKey(), QStringLiteral("2 Areas/Home.md#7"));
    // Only the flag changes and the date stays the same, which shows that the wording and the
    // warning follow the flag and not a comparison of dates.
    item.overdue = false;
    EXPECT_EQ(NextRow::fromDue(item).note, QStringLiteral("due 2024-05-01"));
    EXPECT_FALSE(NextRow::fromDue(item).warn);
}

// --- Capture-folder rows ----------------------------------------------------------------------

TEST(IngestRowActionsTest, PrivatePathsStayInsideThePrivateFolders)
{
    // A proposal is kept only if its first part is exactly `private`, `taxes` or `id` and
    // something follows it. Otherwise its last part goes under `private`, so
    // "Finance/Bank/Statement.pdf" gives "private/Statement.pdf". The row's name is used only when
    // there is no proposal at all; an empty proposal gives "private/Scan".
    struct Case
    {
        std::optional<QString> proposed;
        QString name;
        QString path;
    };
    // Parts are trimmed, and parts that are empty, "." or ".." or that hold a control character
    // are dropped, not resolved. "taxes/./2024/../x.pdf" therefore becomes "taxes/2024/x.pdf",
    // where resolving the dots would give "taxes/x.pdf". "private/.." is left with the single part
    // "private", which then serves as the file name.
    const QList<Case> cases{
        {std::nullopt, "Receipt 2024.pdf", "private/Receipt 2024.pdf"},
        {"taxes/2024/W-2.pdf", "any", "taxes/2024/W-2.pdf"},
        {" private / Bank // Statement.pdf ", "any", "private/Bank/Statement.pdf"},
        {"id/passport.pdf", "any", "id/passport.pdf"},
        {"Finance/Bank/Statement.pdf", "any", "private/Statement.pdf"},
        {"Private/Statement.pdf", "any", "private/Statement.pdf"},
        {"taxes", "any", "private/taxes"},
        {QString(), "Receipt.pdf", "private/Scan"},
        {std::nullopt, "   ", "private/Scan"},
        // Traversal and control characters never leave the three folders.
        {"private/../../.ssh/id_rsa", "any", "private/.ssh/id_rsa"},
        {"private/..", "any", "private/private"},
        {"../../etc/passwd", "any", "private/passwd"},
        {"private//", "any", "private/private"},
        {"taxes/./2024/../x.pdf", "any", "taxes/2024/x.pdf"},
        {"id/a\nb/c.pdf", "any", "id/c.pdf"},
        {"..", "any", "private/Scan"},
        {"/", "any", "private/Scan"},
    };
    for (const Case& c : cases) {
        Mission::IngestRow row = rowOf(QStringLiteral("scan"), c.proposed);
        // Replaces the fixed name from `rowOf`, because the name is the fallback under test when
        // no proposal is given.
        row.name = c.name;
        EXPECT_EQ(IngestRowActions::privatePath(row), c.path) << c.proposed.value_or("<none>").toStdString();
    }
}

// Swipe actions and the menu must agree on what is possible, so each case lists all three. A
// missing capability removes its actions and does not leave them disabled.
TEST(IngestRowActionsTest, ActionsFollowTheKindTheProposalAndWhatTheMacLacks)
{
    TempHome home;
    ScopedDeviceServices device;
    ShellBindings shell;
    MissionControlModel screen(HomeBase{}, std::nullopt, std::nullopt, shell);
    const IngestRowActions actions(screen, {});
    struct Case
    {
        Mission::IngestRow row;
        QString missing;
        QStringList leading;
        QStringList trailing;
        QStringList menu;
    };
    // Without "scripts" a reminder loses only its completion. Without "ingest" a scan loses
    // Triage, AI and Delete but keeps its private filing. A private reason takes away only the
    // handoff to AI. The kind is compared with its case, so "Scan" gets neither View nor Private.
    const QList<Case> cases{
        {rowOf("scan"),
         "",
         {"Triage", "AI", "Private", "View"},
         {"Delete"},
         {"View scan", "Open in Obsidian", "Triage", "Send to AI", "File private", "Delete"}},
        {rowOf("scan"), "scripts,email,texts,scans,ingest", {"View"}, {}, {"View scan", "Open in Obsidian"}},
        {rowOf("note"), "scripts,email,texts,scans,ingest", {}, {}, {"Open in Obsidian"}},
        {rowOf("reminder"),
         "",
         {"Triage", "AI"},
         {"Delete", "Done"},
         {"Open in Obsidian", "Triage", "Send to AI", "Complete reminder", "Delete"}},
        {rowOf("reminder"),
         "scripts",
         {"Triage", "AI"},
         {"Delete"},
         {"Open in Obsidian", "Triage", "Send to AI", "Delete"}},
        {rowOf("scan", std::nullopt, QStringLiteral("an account")),
         "",
         {"Triage", "Private", "View"},
         {"Delete"},
         {"View scan", "Open in Obsidian", "Triage", "File private", "Delete"}},
        {rowOf("scan"), "ingest", {"Private", "View"}, {}, {"View scan", "Open in Obsidian", "File private"}},
        {rowOf("note", QString()),
         "",
         {"File", "AI"},
         {"Delete"},
         {"Open in Obsidian", "File\u2026", "Send to AI", "Delete"}},
        {rowOf("Scan"),
         "",
         {"Triage", "AI"},
         {"Delete"},
         {"Open in Obsidian", "Triage", "Send to AI", "Delete"}},
    };
    for (const Case& c : cases) {
        const RowActions a = actions.actions(c.row, HomeBaseStore::commaSet(c.missing));
        // Names the case in a failure message, since the checks share one loop.
        const std::string what = QString(c.row.kind + " / " + c.missing).toStdString();
        EXPECT_EQ(titles(a.leading), c.leading) << what;
        EXPECT_EQ(titles(a.trailing), c.trailing) << what;
        EXPECT_EQ(titles(a.menu), c.menu) << what;
        // No action here may run from a full swipe; each needs a tap. Due rows differ, as their
        // trailing side does allow it.
        EXPECT_FALSE(a.leadingFullSwipe);
        EXPECT_FALSE(a.trailingFullSwipe);
    }
    // The positions used below follow the first case above: leading 1 is AI, leading 2 is Private,
    // and the last menu entry and the first trailing one are both Delete.
    const RowActions a = actions.actions(rowOf("scan"), {});
    EXPECT_EQ(a.menu.last().role, RowActions::Role::destructive);
    EXPECT_EQ(a.leading.at(1).tint, RowActions::Tint::indigo);
    EXPECT_EQ(a.leading.at(2).tint, RowActions::Tint::purple);
    EXPECT_EQ(a.trailing.first().tint, RowActions::Tint::red);
    // The reason on the row picks the script: a scan without one is made private first, while one
    // that already carries a reason is simply filed.
    EXPECT_EQ(IngestRowActions::privateChip(rowOf("scan")).script, QStringLiteral("brain-scan-make-private"));
    EXPECT_EQ(IngestRowActions::privateChip(rowOf("scan", std::nullopt, QStringLiteral("x"))).script,
              QStringLiteral("brain-scan-file-private"));
}

// --- Today ------------------------------------------------------------------------------------

class TodaySectionsTest : public SectionFixture
{
};

// One model instance lives through both feeds, so this also shows that a reload reaches a model
// that already exists.
TEST_F(TodaySectionsTest, GroupsListTheFeedOrShowTheirEmptyTexts)
{
    feed["today"] = QJsonObject{{"calendar", QJsonArray{}},
                                {"due", QJsonArray{}},
                                {"ingest", QJsonObject{{"total", 0}, {"rows", QJsonArray{}}}},
                                {"next", QJsonArray{}}};
    start();
    TodaySectionsModel today(*model);
    checked(today.happening(), today.due());
    // An empty group still has one entry, the one carrying its text, so the number of entries is
    // not the number of items.
    EXPECT_EQ(today.happening().entries(),
              QList<RowEntry>{RowEntry::empty("Nothing on the calendar today.")});
    EXPECT_EQ(today.due().entries(), QList<RowEntry>{RowEntry::empty("Nothing due.")});

    // `toObject()` returns a copy. The changes only count once it is written back to `feed`, and
    // the model only sees them after the reload.
    QJsonObject t = feed["today"].toObject();
    t["calendar"] =
        QJsonArray{QJsonObject{{"time", ""}, {"title", "Lunch"}, {"location", ""}, {"calendar", "Home"}}};
    // Feed order stands; the feed alone says what is overdue.
    t["due"] =
        QJsonArray{due("2 Areas/Home.md", 3, "Bins", false), due("1 Projects/Roof.md", 9, "Call", true)};
    feed["today"] = t;
    reload();
    ASSERT_EQ(today.events().size(), 1);
    // An event without a time shows a dash in its place, while an empty location is left out
    // together with its comma.
    EXPECT_EQ(eventText(today.events().first()), QStringLiteral("\u2014, Lunch, Home"));
    ASSERT_EQ(today.dueRows().size(), 2);
    EXPECT_EQ(today.dueRows().at(0).note, QStringLiteral("due 2024-05-01"));
    EXPECT_EQ(today.dueRows().at(1).note, QStringLiteral("overdue 2024-05-01"));
    EXPECT_TRUE(today.dueRows().at(1).warn);
    EXPECT_EQ(today.dueRows().at(1).badge(), QStringLiteral("PROJ"));
    EXPECT_EQ(today.due().entries().size(), 2);
}

TEST_F(TodaySectionsTest, FoldStateIsStoredAndSurvivesARestart)
{
    start();
    {
        // The inner scope destroys the first model before the stores are reset, so nothing it
        // holds can reach the second one.
        TodaySectionsModel today(*model);
    checked(today.happening(), today.due());
        EXPECT_TRUE(today.happeningOpen());
        EXPECT_TRUE(today.dueOpen());
        // The spy must be attached before the change, as it only records signals sent after that
        // point.
        QSignalSpy changed(&today, &TodaySectionsModel::happeningOpenChanged);
        today.setHappeningOpen(false);
        EXPECT_FALSE(today.happeningOpen());
        EXPECT_EQ(changed.size(), 1);
        // Each group keeps its own fold state, so closing one leaves the other open.
        EXPECT_TRUE(today.dueOpen());
    }
    // The flush has to come before the reset, so that the value is written out by the time the
    // second model reads it back.
    KeyValueStore::standard().flush();
    TempHome::resetSharedStores();
    TodaySectionsModel again(*model);
    checked(again.happening(), again.due());
    EXPECT_FALSE(again.happeningOpen());
    EXPECT_TRUE(again.dueOpen());
    EXPECT_EQ(KeyValueStore::standard().boolean(QStringLiteral("todayOpen.happening")), false);
}

TEST_F(TodaySectionsTest, DoneAndArchiveSendOnceWhileTheLineIsPendingAndSendToAIStartsAnAgent)
{
    // The feed is filled before `start()`, so no reload is needed for the row to be there.
    QJsonObject t = feed["today"].toObject();
    t["due"] = QJsonArray{due("2 Areas/Home.md", 3, "Bins", true)};
    feed["today"] = t;
    start();
    FakeHomeBase::Responder held;
    // The handler stores the responder and sends nothing, so the request stays open and the line
    // stays pending until the test calls `held`.
    server.handle("POST", "/mission/todo",
                  [&held](const FakeRequest&, FakeHomeBase::Responder r) { held = std::move(r); });
    server.reply("POST", "/mission/agent", FakeReply::ok(R"({"session":{"id":"s9"},"prompt":"Look"})"));
    TodaySectionsModel today(*model);
    checked(today.happening(), today.due());
    // This set of actions is kept and used for both taps. The second one is stopped when it runs,
    // not because a newly built list would lack the entry.
    RowActions a = today.actions(0);
    EXPECT_EQ(titles(a.trailing), (QStringList{"Done", "Archive"}));
    EXPECT_TRUE(a.trailingFullSwipe);
    EXPECT_EQ(titles(a.leading), QStringList{"Send to AI"});
    EXPECT_FALSE(a.leadingFullSwipe);
    EXPECT_EQ(titles(a.menu), (QStringList{"Send to AI", "Done", "Archive", "Open in Obsidian"}));

    entryTitled(a.trailing, "Done").run();
    // The line is pending as soon as `run()` returns, before the server has seen the request; this
    // closes the gap in which a second tap could get through.
    EXPECT_TRUE(today.isPending(0));
    // A second tap while the first runs sends nothing.
    entryTitled(a.trailing, "Done").run();
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    EXPECT_EQ(requests("/mission/todo").size(), 1);
    // The whole body is compared, so an extra key would fail too. Done must not carry an `archive`
    // key.
    EXPECT_EQ(bodyOf(requests("/mission/todo").first()),
              (QJsonObject{{"path", "2 Areas/Home.md"}, {"line", 3}, {"raw", "- [ ] Bins"}, {"done", true}}));
    held(FakeReply::ok("{}"));
    ASSERT_TRUE(waitUntil([&today] { return !today.isPending(0); }));

    // Clears the used responder. Otherwise the next wait would succeed at once on the old one,
    // before the archive request arrives.
    held = {};
    entryTitled(today.actions(0).menu, "Archive").run();
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    // Archiving is sent to the same address with `done` set to false and `archive` added, so it
    // does not also mark the item as done.
    EXPECT_EQ(bodyOf(requests("/mission/todo").last()), (QJsonObject{{"path", "2 Areas/Home.md"},
                                                                     {"line", 3},
                                                                     {"raw", "- [ ] Bins"},
                                                                     {"done", false},
                                                                     {"archive", true}}));
    held(FakeReply::ok("{}"));

    entryTitled(today.actions(0).leading, "Send to AI").run();
    ASSERT_TRUE(waitUntil([this] { return agentChats.size() == 1; }));
    // The recorded chat joins the session id and the prompt from the agent's reply, here "s9" and
    // "Look".
    EXPECT_EQ(agentChats.first(), QStringLiteral("s9|Look"));
    EXPECT_EQ(bodyOf(requests("/mission/agent").first()), (QJsonObject{{"path", "2 Areas/Home.md"}}));
}

// --- Ingest -----------------------------------------------------------------------------------

class IngestSectionTest : public SectionFixture
{
protected:
    // Names differ per call, so rows hidden for one feed never stand for the next one's.
    void shape(int total, int listed)
    {
        // Raised before the names are made, so the first call yields "f1-n0", "f1-n1" and so on,
        // and the second starts at "f2-n0".
        ++m_shape;
        QJsonArray rows;
        for (int i = 0; i < listed; ++i)
            rows.append(ingestRow(QStringLiteral("f%1-n%2").arg(m_shape).arg(i)));
        // Starts from the current object so that the other groups of the feed are kept.
        QJsonObject t = feed["today"].toObject();
        t["ingest"] = QJsonObject{{"total", total}, {"rows", rows}};
        feed["today"] = t;
    }
    // Kept per fixture, which means each test starts counting anew.
    int m_shape = 0;
};

TEST_F(IngestSectionTest, CountsHintAndTriageAllFollowTheFeedAndTheHiddenRows)
{
    // The total and the number of listed rows are independent, as the feed may list only part of
    // the folder. The header shows the total whatever is hidden, and `shown` is listed minus
    // hidden.
    struct Case
    {
        int total;
        int listed;
        int hidden;
        QString header;
        int shown;
        // The line counts what the feed did not list: 30 minus 20 gives 10, also with five rows
        // hidden. It is absent when the difference is not positive, as with 2 and 3, and when no
        // row is left to show.
        std::optional<QString> more;
        bool hintAndTriage;
    };
    const QList<Case> cases{
        {0, 0, 0, "Ingest", 0, std::nullopt, false},
        {3, 3, 0, "Ingest (3)", 3, std::nullopt, true},
        {30, 20, 0, "Ingest (30)", 20, "\u2026and 10 more in 0 Ingest", true},
        {30, 20, 5, "Ingest (30)", 15, "\u2026and 10 more in 0 Ingest", true},
        {30, 20, 20, "Ingest (30)", 0, std::nullopt, false},
        {2, 3, 0, "Ingest (2)", 3, std::nullopt, true},
    };
    shape(0, 0);
    start();
    IngestSectionModel ingest(*model);
    checked(ingest.rows());
    // Hiding goes through the store's own jobs: a delete hides its row while it runs (and, failed,
    // until the store unhides it later on the clock).
    QList<FakeHomeBase::Responder> held;
    server.handle("POST", "/mission/action",
                  [&held](const FakeRequest&, FakeHomeBase::Responder r) { held.append(std::move(r)); });
    for (const Case& c : cases) {
        shape(c.total, c.listed);
        reload();
        for (int i = 0; i < c.hidden; ++i) {
            // Taken from the store's own list and not from the visible rows, whose indexes shift
            // as rows become hidden.
            const Mission::IngestRow row = store().mission()->today.ingest.rows.at(i);
            if (!jobs().hiddenKeys().contains(row.path))
                jobs().runAction(IngestRowActions::deleteChip(row));
        }
        const std::string what = c.header.toStdString() + " hidden " + std::to_string(c.hidden);
        EXPECT_EQ(ingest.header(), c.header) << what;
        // Checked without waiting for the server, because a row is hidden from the moment its job
        // starts.
        EXPECT_EQ(ingest.visibleRows().size(), c.shown) << what;
        EXPECT_EQ(ingest.moreLine(), c.more) << what;
        EXPECT_EQ(ingest.footer().has_value(), c.hintAndTriage) << what;
        EXPECT_EQ(ingest.showsTriageAll(), c.hintAndTriage) << what;
        if (c.shown == 0)
            EXPECT_EQ(ingest.rows().entries(),
                      QList<RowEntry>{RowEntry::empty("Nothing waiting in 0 Ingest.")});
        else
            EXPECT_EQ(ingest.rows().entries().size(), c.shown);
        // Answer the jobs (a few connections at a time reach the Mac), so the next feed gets through.
        while (!jobs().pending().isEmpty()) {
            // Waits for at least one request before answering. With 20 deletes only some have
            // arrived at this point, so a single pass would leave the rest pending.
            ASSERT_TRUE(waitUntil([&held] { return !held.isEmpty(); })) << what;
            for (FakeHomeBase::Responder& r : held)
                r(FakeReply::withStatus(500));
            // A responder is used for one answer, so those already used must be gone before the
            // next batch comes in.
            held.clear();
            // Waits for either the end of the jobs or another batch. The result is not checked
            // here, as a timeout only leads back to the assertion at the top of the loop.
            waitUntil([this, &held] { return jobs().pending().isEmpty() || !held.isEmpty(); });
        }
    }
    // A fresh shape gives three rows with new names, so none of the rows hidden above can affect
    // these counts.
    shape(3, 3);
    reload();
    setMissing(QStringLiteral("scripts"));
    // Triage all depends on "scripts" and not on "ingest", and losing it does not remove any rows.
    EXPECT_FALSE(ingest.showsTriageAll());
    EXPECT_EQ(ingest.visibleRows().size(), 3);
    setMissing(QStringLiteral("ingest"));
    EXPECT_TRUE(ingest.showsTriageAll());
    // The screen asks first; dismissed, nothing runs.
    ingest.triageAll();
    // An assertion that stops the test, because reading the last alert of an empty list would be
    // invalid.
    ASSERT_FALSE(dialogs.alerts().isEmpty());
    EXPECT_EQ(dialogs.alerts().last().title, QStringLiteral("Triage all 3 notes in 0 Ingest?"));
    EXPECT_TRUE(server.requests("/mission/run").isEmpty());
}

TEST_F(IngestSectionTest, RowActionsSendTheirJobsAndHandOffToTheScreen)
{
    QJsonObject scan = ingestRow(QStringLiteral("Bank"), QStringLiteral("scan"));
    // Replaces the ".md" path from the helper, as a scan is a PDF and its path is what the jobs
    // send.
    scan["path"] = QStringLiteral("0 Ingest/Bank.pdf");
    // The proposal has two effects below: it turns Triage into File, and its last part becomes the
    // name in the private folder.
    scan["proposed"] = QStringLiteral("Finance/Bank/Statement.pdf");
    QJsonObject reminder = ingestRow(QStringLiteral("Call"), QStringLiteral("reminder"));
    QJsonObject note = ingestRow(QStringLiteral("Idea"));
    QJsonObject t = feed["today"].toObject();
    t["ingest"] = QJsonObject{{"total", 3}, {"rows", QJsonArray{scan, reminder, note}}};
    feed["today"] = t;
    start();
    IngestSectionModel ingest(*model);
    checked(ingest.rows());
    FakeHomeBase::Responder held;
    server.handle("POST", "/mission/action",
                  [&held](const FakeRequest&, FakeHomeBase::Responder r) { held = std::move(r); });
    server.reply("POST", "/mission/agent", FakeReply::ok(R"({"session":{"id":"s2"},"prompt":"Read"})"));

    // Complete a reminder: one job, also when tapped twice while it runs; its row stays listed.
    entryTitled(ingest.actions(1).trailing, "Done").run();
    // The second tap comes from the menu and not from the swipe, so the guard has to cover the job
    // itself and not just one button.
    entryTitled(ingest.actions(1).menu, "Complete reminder").run();
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    EXPECT_EQ(requests("/mission/action").size(), 1);
    EXPECT_EQ(bodyOf(requests("/mission/action").last()), (QJsonObject{{"script", "brain-reminder-complete"},
                                                                       {"text", "0 Ingest/Call.md"},
                                                                       {"label", "complete"}}));
    EXPECT_EQ(ingest.visibleRows().size(), 3);
    held(FakeReply::withStatus(500));
    ASSERT_TRUE(waitUntil([this] { return jobs().pending().isEmpty(); }));

    // Private filing asks first, then sends the path inside ~/Documents as `approved`.
    // (A failed job's alert may stand before it.)
    const qsizetype asked = dialogs.alerts().size();
    // The answer must be queued before the action runs, since the alert is raised and answered
    // inside that call; the count is checked right after it with no wait.
    dialogs.answerNextAlert("File private");
    held = {};
    entryTitled(ingest.actions(0).leading, "Private").run();
    ASSERT_EQ(dialogs.alerts().size(), asked + 1);
    EXPECT_EQ(dialogs.alerts().last().title, QStringLiteral("File this privately?"));
    EXPECT_EQ(
        dialogs.alerts().last().message,
        QStringLiteral(
            "Moves the PDF to ~/Documents/private/Statement.pdf and removes the text. No model reads it."));
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    // `approved` is the path shown in the message without its "~/Documents/" part. "Finance" is
    // not a private folder, so only "Statement.pdf" is kept of the proposal.
    EXPECT_EQ(bodyOf(requests("/mission/action").last()),
              (QJsonObject{{"script", "brain-scan-make-private"},
                           {"text", "0 Ingest/Bank.pdf"},
                           {"label", "file private"},
                           {"approved", "private/Statement.pdf"}}));
    // The job hides its row while it runs.
    EXPECT_EQ(ingest.visibleRows().size(), 2);
    held(FakeReply::withStatus(500));
    ASSERT_TRUE(waitUntil([this] { return jobs().pending().isEmpty(); }));
    // A failed job's row comes back a while later.
    clock->advance(std::chrono::seconds(181));
    // Must hold before going on: the actions are addressed by position among the visible rows, and
    // with the scan still hidden, position 0 would be the reminder.
    ASSERT_EQ(ingest.visibleRows().size(), 3);

    // Cancelled: nothing goes.
    const qsizetype sent = requests("/mission/action").size();
    // Queued for the same reason as above. The count of requests taken just before is what shows
    // that cancelling sent nothing.
    dialogs.answerNextAlert("Cancel");
    entryTitled(ingest.actions(0).menu, "File private").run();
    EXPECT_EQ(requests("/mission/action").size(), sent);

    // A proposal opens the filing dialog; without one Triage asks for the plan first.
    entryTitled(ingest.actions(0).leading, "File").run();
    EXPECT_EQ(dialogs.alerts().last().title, QStringLiteral("File this scan?"));
    FakeHomeBase::Responder plan;
    // Holding the plan back makes it possible to check that no filing job starts before the plan
    // has arrived.
    server.handle("POST", "/mission/plan",
                  [&plan](const FakeRequest&, FakeHomeBase::Responder r) { plan = std::move(r); });
    // Finds the note's position among the visible rows by comparing it with the feed's third row,
    // so the calls below do not rely on the order shown.
    const int idea = ingest.visibleRows().indexOf(store().mission()->today.ingest.rows.at(2));
    ASSERT_GE(idea, 0);
    entryTitled(ingest.actions(idea).leading, "Triage").run();
    ASSERT_TRUE(waitUntil([&plan] { return bool(plan); }));
    EXPECT_EQ(bodyOf(server.requests("/mission/plan").last()).value("script"),
              QStringLiteral("brain-triage-note"));
    // Still the count from before the cancelled filing, so neither the open File dialog nor the
    // plan request has started a job.
    EXPECT_EQ(requests("/mission/action").size(), sent);
    // Queued before the plan is answered, because the question can only come up once the plan is
    // in.
    dialogs.answerNextAlert("Triage");
    held = {};
    plan(FakeReply::ok(R"({"title":"File in Ideas","what":"Moves the note","kind":"area","home":"Ideas",)"
                       R"("homePath":"2 Areas/Ideas.md"})"));
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    // The plan and the job name the same script; the address decides whether it is only planned or
    // carried out.
    EXPECT_EQ(bodyOf(requests("/mission/action").last()).value("script"),
              QStringLiteral("brain-triage-note"));
    EXPECT_EQ(bodyOf(requests("/mission/action").last()).value("text"), QStringLiteral("0 Ingest/Idea.md"));
    // The triage hides the row while it runs.
    EXPECT_EQ(ingest.visibleRows().size(), 2);
    held(FakeReply::withStatus(500));
    ASSERT_TRUE(waitUntil([this] { return jobs().pending().isEmpty(); }));
    clock->advance(std::chrono::seconds(181));
    // The position in `idea` was worked out with all three rows visible, so they must all be back
    // before it is used again.
    ASSERT_EQ(ingest.visibleRows().size(), 3);

    // AI hands the item to an agent by its path and opens the chat.
    entryTitled(ingest.actions(idea).menu, "Send to AI").run();
    ASSERT_TRUE(waitUntil([this] { return agentChats.size() == 1; }));
    // An ingest item is sent under the key `ingest`, whereas a due item uses `path`.
    EXPECT_EQ(bodyOf(requests("/mission/agent").last()), (QJsonObject{{"ingest", "0 Ingest/Idea.md"}}));
    EXPECT_EQ(agentChats.first(), QStringLiteral("s2|Read"));

    // View asks the screen for the scan sheet.
    entryTitled(ingest.actions(0).leading, "View").run();
    // Stops the test if no scan was requested, as the next check reads through this value.
    ASSERT_TRUE(model->state().scanView());
    EXPECT_EQ(model->state().scanView()->path, QStringLiteral("0 Ingest/Bank.pdf"));
}

// --- Quick notes ------------------------------------------------------------------------------

class QuickNoteTest : public SectionFixture
{
};

TEST_F(QuickNoteTest, TheNoteGoesAsTypedAndOnlyBlanknessKeepsItBack)
{
    start();
    QuickNoteModel note(notes());
    // Spaces, line breaks and a null string all count as blank, so testing for an empty string
    // alone would not be enough.
    for (const QString& blank : {QStringLiteral("   "), QStringLiteral("\n\n"), QString()}) {
        note.setText(blank);
        EXPECT_FALSE(note.canSave());
    }
    FakeHomeBase::Responder held;
    server.handle("POST", "/mission/note",
                  [&held](const FakeRequest&, FakeHomeBase::Responder r) { held = std::move(r); });
    QSignalSpy saved(&note, &QuickNoteModel::saved);
    // The leading space and the trailing line break are there to show that trimming decides only
    // whether saving is allowed, and never changes what is sent.
    note.setText(QStringLiteral(" Buy milk\n"));
    EXPECT_TRUE(note.canSave());
    note.save();
    // Saving is on as soon as `save()` returns. That turns `canSave()` off and makes the second
    // call below do nothing, so only one request arrives.
    EXPECT_TRUE(note.saving());
    EXPECT_FALSE(note.canSave());
    note.save();
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    EXPECT_EQ(requests("/mission/note").size(), 1);
    EXPECT_EQ(bodyOf(requests("/mission/note").first()), (QJsonObject{{"text", " Buy milk\n"}}));
    held(FakeReply::ok("{}"));
    ASSERT_TRUE(waitUntil([&note] { return !note.saving(); }));
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(store().notice(), QStringLiteral("Saved to 0 Ingest."));

    // Refused: the text stays for another try.
    server.reply("POST", "/mission/note", FakeReply::withStatus(500, R"({"error":"disk full"})"));
    // The text is not set again here. It is still there after the first save, so clearing it is
    // left to whoever listens for `saved`.
    note.save();
    ASSERT_TRUE(waitUntil([&note] { return !note.saving(); }));
    // Still one, from the first save: a refusal must not send the signal, or a listener could drop
    // text that was never stored.
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(note.text(), QStringLiteral(" Buy milk\n"));
    EXPECT_TRUE(note.canSave());
}

TEST_F(QuickNoteTest, ASaveFinishesWhenItsViewIsGone)
{
    start();
    FakeHomeBase::Responder held;
    server.handle("POST", "/mission/note",
                  [&held](const FakeRequest&, FakeHomeBase::Responder r) { held = std::move(r); });
    // Held by a pointer so that the test can destroy the model while its request is still open.
    auto note = std::make_unique<QuickNoteModel>(notes());
    note->setText(QStringLiteral("Later"));
    note->save();
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    // From here on the reply must not touch the model. What remains to be done when it arrives has
    // to work through the store alone.
    note.reset();
    held(FakeReply::ok("{}"));
    // The store's notice is the only sign left that the save finished, as there is no model to ask
    // any more.
    ASSERT_TRUE(waitUntil([this] { return store().notice().has_value(); }));
    EXPECT_EQ(store().notice(), QStringLiteral("Saved to 0 Ingest."));
}
