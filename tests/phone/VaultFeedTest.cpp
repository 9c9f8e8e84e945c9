/*
 * Checks the feed built from a vault's notes: the due rows, the next rows and the mission that
 * holds both. Tests write small notes, read them through VaultFeed and compare the rows as short
 * strings put together by the helpers below, so a failure shows the whole list at once. What is
 * overdue depends on the fixture's clock at 2026-03-10, and the read deadline runs on that clock
 * too, so waiting for it takes no real time. Line numbers in the rows count from zero.
 */
#include "phone/VaultFeed.h"

#include "VaultText.h"

#include "VaultFixture.h"
#include "phone/SampleVault.h"
#include "phone/VaultLayout.h"

using namespace std::chrono_literals;

namespace {

// A row reads like 2026-03-02 overdue Beta:4 Started, which puts the date, the flag, the note, the
// line and the text into one comparison.
QString dueRow(const Mission::Due& d)
{
    return d.due + (d.overdue ? q(" overdue ") : q(" ")) + d.file + q(":") + QString::number(d.line) +
           q(" ") + d.text;
}

QStringList dueRows(const QList<Mission::Due>& rows)
{
    QStringList out;
    for (const Mission::Due& d : rows)
        out.append(dueRow(d));
    return out;
}

QStringList nextRows(const QList<Mission::Next>& rows)
{
    QStringList out;
    for (const Mission::Next& n : rows)
        out.append(
            n.name + (n.discreet ? q(" (discreet)") : q("")) +
            (n.todo ? q(" → ") + n.todo->path + q(":") + QString::number(n.todo->line) + q(" ") + n.todo->text
                    : QString()));
    return out;
}

} // namespace

using VaultFeedTest = VaultFixture;

TEST_F(VaultFeedTest, DueRowsAndTheirOrder)
{
    // Due reaches up to today, so the task of the 11th is left out. Marks x and - close a task,
    // while / still counts as open, and the date may follow its sign without a blank. Of two dates
    // the first is taken, which puts Two dates on the 9th.
    write(q("1 Projects/Beta.md"), q("- [ ] Pay rent \U0001F4C5 2026-03-10\n"
                                     "- [ ] Later \U0001F4C5 2026-03-11\n"
                                     "- [x] Done \U0001F4C5 2026-03-01\n"
                                     "- [-] Cancelled \U0001F4C5 2026-03-01\n"
                                     "- [/] Started \U0001F4C52026-03-02\n"
                                     "- [ ] Two dates \U0001F4C5 2026-03-09 \U0001F4C5 2026-03-20\n"));
    write(q("1 Projects/Alpha.md"), q("- [ ] Pay rent \U0001F4C5 2026-03-10 %%note%% (source: [[Bills]])\n"
                                      "- [ ] Another \U0001F4C5 2026-03-10\n"));
    write(q("2 Areas/Home.md"), q("---\ntags: [private]\n---\n- [ ] Private counts \U0001F4C5 2026-03-09\n"));
    write(q("0 Ingest/Capture.md"),
          q("```\n- [ ] fenced \U0001F4C5 2026-03-01\n```\n- [ ] Captured \U0001F4C5 2026-03-09\r\n"));
    write(q("Journal/2026-03-10.md"), q("- [ ] From journal \U0001F4C5 2026-03-10\n"));
    // Neither the resources folder nor the top of the vault is a source of due tasks, however old
    // the date.
    write(q("3 Resources/R.md"), q("- [ ] Not here \U0001F4C5 2026-03-01\n"));
    write(q("Top.md"), q("- [ ] Nor here \U0001F4C5 2026-03-01\n"));

    const QList<Mission::Due> rows = VaultFeed::due(vault, VaultLayout{});
    // Rows go by date, then by note name and not by path, then by line: on the 9th, Beta from 1
    // Projects comes before Capture from 0 Ingest.
    EXPECT_EQ(dueRows(rows), (QStringList{
                                 q("2026-03-02 overdue Beta:4 Started"),
                                 q("2026-03-09 overdue Beta:5 Two dates"),
                                 q("2026-03-09 overdue Capture:3 Captured"),
                                 q("2026-03-09 overdue Home:3 Private counts"),
                                 q("2026-03-10 2026-03-10:0 From journal"),
                                 q("2026-03-10 Alpha:0 Pay rent"),
                                 q("2026-03-10 Alpha:1 Another"),
                                 q("2026-03-10 Beta:0 Pay rent"),
                             }));
    const Mission::Due& first = rows[5];
    EXPECT_EQ(first.path, q("1 Projects/Alpha.md"));
    // raw keeps the date, the comment and the source that text leaves out, because setTodo finds a
    // line by its exact text.
    EXPECT_EQ(first.raw, q("- [ ] Pay rent \U0001F4C5 2026-03-10 %%note%% (source: [[Bills]])"));
    EXPECT_EQ(first.mark, q(" "));
    EXPECT_EQ(rows[2].raw, q("- [ ] Captured \U0001F4C5 2026-03-09")) << "without the \\r of its line break";
}

TEST_F(VaultFeedTest, NextRowsTakeTheFirstOpenTaskOrHideDiscreetNotes)
{
    write(q("1 Projects/Zeta.md"), q("---\nphase: z\n---\n- [x] done\n- [ ] Zeta next\n"));
    // The lower-case name shows that sorting ignores case; by code unit alpha would come after
    // Zeta.
    write(q("1 Projects/alpha.md"), q("---\nphase: a\n---\n- [ ] Alpha next \U0001F4C5 2026-04-01\n"));
    write(q("1 Projects/Secret.md"), q("---\nphase: s\n---\n- [ ] hidden task\n"));
    // With no open task in the note and no folder of its own to search, it gets no row.
    write(q("1 Projects/Quiet.md"), q("---\nphase: q\n---\n- [x] all done\n"));
    // This note shares its folder's name and has nothing open, so the task comes from another note
    // below that folder, even one in a subfolder.
    write(q("1 Projects/Nest/Nest.md"), q("---\nphase: n\n---\n- [x] all done\n"));
    write(q("1 Projects/Nest/Sub/Helper.md"), q("- [ ] From a sibling\n"));
    // A private tag removes the row altogether, while a discreet name keeps the row and hides the
    // task.
    write(q("1 Projects/Tagged.md"), q("---\nphase: t\ntags: [private]\n---\n- [ ] never\n"));
    write(q("2 Areas/Health.md"), q("---\nphase: h\n---\n- [ ] Walk\n"));

    VaultLayout layout;
    layout.discreet = {q("secret")};
    // Projects come before areas, and names are sorted within each group, so Health follows Zeta.
    EXPECT_EQ(
        nextRows(VaultFeed::next(vault, layout)),
        (QStringList{q("alpha → 1 Projects/alpha.md:3 Alpha next"),
                     q("Nest → 1 Projects/Nest/Sub/Helper.md:0 From a sibling"), q("Secret (discreet)"),
                     q("Zeta → 1 Projects/Zeta.md:4 Zeta next"), q("Health → 2 Areas/Health.md:3 Walk")}));
}

TEST_F(VaultFeedTest, TwoRolesOnOneFolderListEachNoteOnce)
{
    // Three roles point at this folder, so reading it once per role would give the same task three
    // times.
    write(q("Work/Plan.md"), q("---\nphase: p\n---\n- [ ] Do \U0001F4C5 2026-03-10\n"));
    VaultLayout layout;
    layout.projects = q("Work");
    layout.areas = q("Work");
    layout.journal = q("Work");
    EXPECT_EQ(VaultFeed::due(vault, layout).size(), 1);
    EXPECT_EQ(VaultFeed::next(vault, layout).size(), 1);
}

TEST_F(VaultFeedTest, EmptyVaultGivesAnEmptyFeedDatedNow)
{
    const Mission feed = VaultFeed::mission(vault);
    EXPECT_EQ(feed.version, 0);
    // The time is in milliseconds since 1970, held as a double.
    EXPECT_EQ(feed.at, double(scheduler->now().toMSecsSinceEpoch()));
    EXPECT_TRUE(feed.today.due.isEmpty());
    EXPECT_TRUE(feed.today.next.isEmpty());
    EXPECT_TRUE(feed.today.calendar.isEmpty());
    EXPECT_EQ(feed.today.ingest.total, 0);
    EXPECT_TRUE(feed.email.isEmpty());
    EXPECT_FALSE(feed.textDrift);
    EXPECT_EQ(feed.calendar.synced, QString());
    EXPECT_FALSE(feed.freshness.email || feed.freshness.messages || feed.freshness.calendar);
    // Even an empty vault starts the twelve-second budget, and since nothing had to be waited for,
    // the clock has not moved since.
    EXPECT_EQ(VaultState::stats().deadline, scheduler->now().addSecs(12));
}

TEST_F(VaultFeedTest, FeedWaitsForEvictedNotesWithinTwelveSeconds)
{
    const QString soon = vault + q("/1 Projects/Soon.md");
    const QString never = vault + q("/2 Areas/Never.md");
    QDir().mkpath(vault + q("/1 Projects"));
    QDir().mkpath(vault + q("/2 Areas"));
    FakeCloudFiles::evict(soon);
    FakeCloudFiles::evict(never);
    // Soon comes down two seconds into the wait and Never not at all, so the feed has to go on
    // with the notes it has.
    cloud.arriveAfter(soon, 2s, "---\nphase: s\n---\n- [ ] Arrived \U0001F4C5 2026-03-10\n");

    const QDateTime start = scheduler->now();
    const Mission feed = VaultFeed::mission(vault);
    EXPECT_EQ(dueRows(feed.today.due), QStringList{q("2026-03-10 Soon:3 Arrived")});
    EXPECT_EQ(nextRows(feed.today.next), QStringList{q("Soon → 1 Projects/Soon.md:3 Arrived")});
    // The note that never comes holds the read up to the deadline once, not once per pass.
    EXPECT_GE(scheduler->now(), start.addSecs(12));
    // The extra 200 milliseconds leave room for the last wait to run slightly past the deadline.
    EXPECT_LE(scheduler->now(), start.addMSecs(12'200));
}

TEST_F(VaultFeedTest, SampleVaultFeed)
{
    const SampleVault::Made made = SampleVault::make();
    ASSERT_TRUE(made.folder) << qPrintable(made.error);
    const Mission feed = VaultFeed::mission(*VaultPaths::canonical(*made.folder));
    EXPECT_EQ(dueRows(feed.today.due),
              (QStringList{q("2026-03-09 overdue Half Marathon:7 Buy two pairs of race socks"),
                           q("2026-03-10 Kitchen Remodel:7 Get a second quote for the countertop")}));
    EXPECT_EQ(
        nextRows(feed.today.next),
        (QStringList{
            q("Garden Beds → 1 Projects/Garden Beds/Garden Beds.md:6 Fill bed two with soil and compost"),
            q("Half Marathon → 1 Projects/Half Marathon/Half Marathon.md:6 Book a gait check at the "
              "running store"),
            q("Kitchen Remodel → 1 Projects/Kitchen Remodel/Kitchen Remodel.md:6 Pick a cabinet finish "
              "from the three samples"),
            q("Finances → 2 Areas/Finances/Finances.md:6 Move the emergency fund to the high-yield "
              "account"),
            q("Health → 2 Areas/Health/Health.md:6 Refill the allergy prescription")}));
}
