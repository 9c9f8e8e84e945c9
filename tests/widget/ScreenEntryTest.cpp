/*
 * Checks how a decoded snapshot becomes the entry of each screen widget, with its count, rows,
 * empty text and relevance. Tests feed JSON through snapOf into screenEntry or screenRelevance and
 * compare rows as short strings made by describe. An optional saved time marks the snapshot as
 * old, which makes the entry stale, offline and half as relevant. Time zone, locale and clock are
 * fixed by the fixture, since tags and calendar scores depend on the current day and time.
 */
#include "widget/ScreenEntry.h"

#include "core/WireTime.h"
#include "support/ManualScheduler.h"
#include "widget/Snap.h"
#include "FixedZone.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// On a failed decode the test is marked as failed and goes on with a default snapshot, so the
// optional is not read while empty.
Snap snapOf(const char* json)
{
    const std::optional<Snap> snap = Snap::decode(json);
    EXPECT_TRUE(snap) << json;
    return snap.value_or(Snap{});
}

// A line as "title | detail | tag | warn | group", absent parts empty, for compact expectations.
QString describe(const Line& l)
{
    // A missing detail, tag or group shows as "-", whereas an empty string shows as nothing. That
    // keeps a tag that is present but empty apart from no tag. A line without a warning leaves its
    // place blank.
    return QStringList{l.title, l.detail.value_or(QStringLiteral("-")), l.tag.value_or(QStringLiteral("-")),
                       l.warn ? QStringLiteral("warn") : QString(), l.group.value_or(QStringLiteral("-"))}
        .join(QStringLiteral(" | "));
}

QStringList describe(const QList<Line>& lines)
{
    QStringList out;
    for (const Line& l : lines)
        out.append(describe(l));
    return out;
}

class ScreenEntryTest : public ::testing::Test
{
protected:
    // Noon on 15 January 2027 is the "now" that the expected tags and scores are worked out from.
    // SetUp runs after the members are built, so local time already means the fixed zone.
    void SetUp() override { m_clock->setNow(QDateTime(QDate(2027, 1, 15), QTime(12, 0), Qt::LocalTime)); }

    // Declared before the clock, so the zone is in place first and restored last.
    FixedZone m_zone;
    ScopedManualScheduler m_clock;
};

const char* const kFull = R"({
    "today": {"due": [{"text": "Renew passport", "due": "2027-01-14", "file": "Admin", "overdue": true},
                      {"text": "Water plants"},
                      {"due": "2027-01-20"}],
              "calendar": [{"time": "9:00a", "title": "Dentist"}, {"title": "Standup", "time": "2pm"}],
              "ingest": {"total": 5, "rows": [{"name": "scan.pdf", "gist": "A letter", "age": "2d"},
                                              {"name": "secret.pdf", "gist": "hidden", "age": "1d", "private": ""},
                                              {"gist": "no name"}]}},
    "email": [{"title": "Invoice", "when": "9:41", "text": "Please pay"}, {"when": "8:00"}, {"title": "Hi"}],
    "messages": [{"title": "Mum", "when": "Tue", "text": "Call me"}],
    "calendar": {"upcoming": [{"day": "Today", "events": [{"time": "9:00a", "title": "Dentist", "location": " \t Room 4\u00a0"},
                                                          {"time": "2pm", "title": "Standup", "location": " \t"}]},
                              {"day": "Tomorrow", "events": [{"time": "10am", "title": "Gym"}]},
                              {"events": [{"title": "Someday"}]}]},
    "projects": {"cards": [{"name": "Garden", "drift": true, "todos": [{"text": "Dig"}, {"text": "Plant"}]},
                           {"name": "Taxes", "todos": []}, {"name": "Car", "todos": [{}]}]},
    "areas": {"cards": [{"name": "Health"}]},
    "mocs": [{"label": "Health MOC"}, {}],
    "skills": [{"name": "Scan", "text": "files scans"}],
    "archives": [{"done": "2027-01-15", "glyph": "☑", "text": "Paid rent", "file": "Money"},
                 {"done": "2027-01-15 08:00", "text": "Booked dentist"},
                 {"done": "2027-01-02", "glyph": "✗", "text": "Dropped"},
                 {}],
    "ingestLog": [{"when": "2027-01-15 09:40", "who": "agent", "what": "Filed scan"},
                  {"when": "2026-12-14 10:00", "who": "me", "what": "Moved note"},
                  {"when": "2027-01-15", "what": "Exactly the date"},
                  {"when": "Yesterday", "what": "A label"},
                  {"what": "No time"}]
})";

} // namespace

TEST_F(ScreenEntryTest, EachScreenTakesItsPartOfTheSnapshot)
{
    const Snap snap = snapOf(kFull);
    const struct
    {
        Screen screen;
        // Counts take in records that get no row: today has 3 due although one has no text, email
        // 3 with one untitled, and mocs 2 with one empty. Ingest takes its total, 5, and not the
        // number of its rows. Vault and agents have no count, which is not the same as zero.
        std::optional<qint64> count;
        const char* label;
        QStringList lines;
    } cases[] = {
        {Screen::today,
         3,
         "due",
         {"Renew passport | Admin | Jan 14 | warn | -", "Water plants | - | - |  | -",
          "Dentist | - | 9:00a |  | -", "Standup | - | 2pm |  | -",
          "5 waiting in Ingest | - | INGEST |  | -"}},
        {Screen::email, 3, "in inbox", {"Invoice | Please pay | 9:41 |  | -", "Hi | - | - |  | -"}},
        {Screen::messages, 1, "unread", {"Mum | Call me | Tue |  | -"}},
        {Screen::calendar,
         2,
         "today",
         {"Dentist | Room 4 | 9:00a |  | Today", "Standup | - | 2pm |  | Today",
          "Gym | - | 10am |  | Tomorrow", "Someday | - | - |  | -"}},
        {Screen::ingest, 5, "waiting", {"scan.pdf | A letter | 2d |  | -", "Private scan | - | 1d |  | -"}},
        {Screen::projects,
         3,
         "projects",
         {"Garden | Dig | STALE |  | -", "Taxes | No open todo | - |  | -", "Car | No open todo | - |  | -"}},
        {Screen::areas, 1, "areas", {"Health | No open todo | - |  | -"}},
        {Screen::mocs, 2, "maps", {"Health MOC | - | - |  | -"}},
        {Screen::skills, 1, "skills", {"Scan | files scans | - |  | -"}},
        {Screen::archives,
         1,
         "done today",
         {"☑ Paid rent | Money | Jan 15 |  | -", "✓ Booked dentist | - | Jan 15 |  | -",
          "✗ Dropped | - | Jan 2 |  | -", "✓  | - | - |  | -"}},
        {Screen::ingestLog,
         5,
         "entries",
         {"Filed scan | agent | 09:40 |  | -", "Moved note | me | Dec 14 |  | -",
          "Exactly the date | - |  |  | -", "A label | - | Yesterday |  | -", "No time | - | - |  | -"}},
        {Screen::vault,
         std::nullopt,
         "",
         {"3 projects · 1 areas | - | - |  | -", "2 MOCs · 1 skills | - | - |  | -",
          "5 waiting in Ingest | - | - |  | -"}},
        {Screen::agents, std::nullopt, "", {}},
    };
    // Log tags depend on the clock. An entry of 15 January at 09:40 shows the time, one of 14
    // December shows "Dec 14", and a bare date of today gives an empty tag. A label that is no
    // date, such as "Yesterday", is passed through, and a missing time gives no tag.
    for (const auto& c : cases) {
        // Without a saved time the snapshot counts as fresh, which the online and stale checks
        // below rely on.
        const ScreenEntry e = screenEntry(c.screen, snap, std::nullopt);
        const std::string name = toString(c.screen).toStdString();
        EXPECT_EQ(e.screen, c.screen);
        EXPECT_EQ(e.count, c.count) << name;
        EXPECT_EQ(e.countLabel, QString::fromUtf8(c.label)) << name;
        EXPECT_EQ(describe(e.lines), c.lines) << name;
        EXPECT_TRUE(e.online);
        EXPECT_FALSE(e.stale);
        EXPECT_FALSE(e.stack);
        EXPECT_TRUE(e.relevance);
        EXPECT_EQ(e.date, m_clock->now());
    }
}

TEST_F(ScreenEntryTest, AnEmptySnapshotGivesZerosAndTheEmptyTexts)
{
    const Snap empty = snapOf("{}");
    const struct
    {
        Screen screen;
        // A list screen without data counts 0, while vault and agents stay without a count.
        std::optional<qint64> count;
        const char* text;
    } cases[] = {
        {Screen::today, 0, "Nothing due, no events."}, {Screen::email, 0, "Inbox empty."},
        {Screen::messages, 0, "No unread texts."},     {Screen::calendar, 0, "No events coming up."},
        {Screen::ingest, 0, "Ingest is empty."},       {Screen::projects, 0, "Nothing here."},
        {Screen::areas, 0, "Nothing here."},           {Screen::mocs, 0, "Nothing here."},
        {Screen::skills, 0, "Nothing here."},          {Screen::archives, 0, "Nothing checked off yet."},
        {Screen::ingestLog, 0, "The log is empty."},   {Screen::vault, std::nullopt, "Nothing here."},
        {Screen::agents, std::nullopt, "No chats."},
    };
    for (const auto& c : cases) {
        const ScreenEntry e = screenEntry(c.screen, empty, std::nullopt);
        EXPECT_EQ(e.count, c.count) << toString(c.screen).toStdString();
        EXPECT_EQ(e.empty, QString::fromUtf8(c.text));
        // Vault is left out because its three summary rows are built even when every number in
        // them is 0. It has an empty text all the same.
        if (c.screen != Screen::vault) {
            EXPECT_TRUE(e.lines.isEmpty()) << toString(c.screen).toStdString();
        }
    }
    EXPECT_EQ(describe(screenEntry(Screen::vault, empty, std::nullopt).lines),
              QStringList({"0 projects · 0 areas | - | - |  | -", "0 MOCs · 0 skills | - | - |  | -",
                           "0 waiting in Ingest | - | - |  | -"}));
    // Rows without a total still list.
    const ScreenEntry ingest =
        screenEntry(Screen::ingest, snapOf(R"({"today":{"ingest":{"rows":[{"name":"a"}]}}})"), {});
    // The count comes from the total, which is 0 when missing, and not from the one row listed.
    EXPECT_EQ(ingest.count, 0);
    EXPECT_EQ(ingest.lines.size(), 1);
}

TEST_F(ScreenEntryTest, AnOldSnapshotIsStaleOfflineAndHalfAsRelevant)
{
    const QDateTime saved = m_clock->now().addSecs(-3600);
    const ScreenEntry e = screenEntry(Screen::email, snapOf(kFull), saved);
    EXPECT_EQ(e.stale, saved);
    EXPECT_FALSE(e.online);
    // Three emails score 40 + 3 = 43, and half of that is 21.5. The untitled one counts here as
    // well. A float holds 21.5 exactly, so plain equality works.
    EXPECT_EQ(e.relevance->score, 21.5f);
}

TEST_F(ScreenEntryTest, RelevanceRules)
{
    // Builds a list of n equal records under the given key, with a comma before each but the
    // first. For n = 0 the list is present but empty.
    const auto rows = [](const char* key, int n) {
        QString json = QStringLiteral("{\"%1\":[").arg(QLatin1StringView(key));
        for (int i = 0; i < n; ++i)
            json += QStringLiteral("%1{\"title\":\"t\"}").arg(i ? "," : "");
        return snapOf((json + QStringLiteral("]}")).toUtf8().constData());
    };
    const QDateTime saved = m_clock->now().addDays(-1);
    const struct
    {
        Screen screen;
        Snap snap;
        // Emails score 40 plus their number up to 60, so 1 gives 41 and 25 give 60. Three messages
        // give 63. Today is worth 70 with something overdue, 50 with something merely due and 10
        // with neither. Ingest gives 33 for 3 and stops at 50 for 99. Empty email, messages and
        // ingest fall to 1.
        float fresh;
        // Always half the fresh score, however low that already is: 1 becomes 0.5.
        float old;
    } cases[] = {
        {Screen::email, rows("email", 25), 60, 30},
        {Screen::email, rows("email", 1), 41, 20.5},
        {Screen::email, rows("email", 0), 1, 0.5},
        {Screen::messages, rows("messages", 3), 63, 31.5},
        {Screen::messages, snapOf("{}"), 1, 0.5},
        {Screen::today, snapOf(R"({"today":{"due":[{"overdue":false},{"overdue":true}]}})"), 70, 35},
        {Screen::today, snapOf(R"({"today":{"due":[{"text":"x"}]}})"), 50, 25},
        {Screen::today, snapOf("{}"), 10, 5},
        {Screen::ingest, snapOf(R"({"today":{"ingest":{"total":3}}})"), 33, 16.5},
        {Screen::ingest, snapOf(R"({"today":{"ingest":{"total":99}}})"), 50, 25},
        {Screen::ingest, snapOf(R"({"today":{"ingest":{"total":0}}})"), 1, 0.5},
        {Screen::projects, snapOf("{}"), 5, 2.5},
        {Screen::areas, snapOf("{}"), 5, 2.5},
        {Screen::vault, snapOf("{}"), 1, 0.5},
        {Screen::agents, snapOf("{}"), 1, 0.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screenRelevance(c.screen, c.snap, std::nullopt), (TimelineEntryRelevance{c.fresh, 900s}))
            << toString(c.screen).toStdString() << " " << c.fresh;
        EXPECT_EQ(screenRelevance(c.screen, c.snap, saved).score, c.old);
    }
}

TEST_F(ScreenEntryTest, CalendarRelevanceLooksAtTodaysNextEvent)
{
    // Makes one event of today for each time between the bars, in the order given, so a case can
    // list a later event before an earlier one.
    const auto calendarAt = [](const char* times) {
        QString json = QStringLiteral(R"({"today":{"calendar":[)");
        bool first = true;
        for (const QString& t : QString::fromLatin1(times).split(u'|')) {
            json += (first ? QString() : QStringLiteral(",")) +
                    QStringLiteral(R"({"title":"e","time":"%1"})").arg(t);
            first = false;
        }
        return snapOf((json + QStringLiteral("]}}")).toUtf8().constData());
    };
    const struct
    {
        const char* times;
        // An event half an hour away or begun less than 15 minutes ago scores 90, one two hours
        // away 20, and 1 means that none is left.
        float score;
        // For an event that scores 90 this runs until 15 minutes after its start: 12:30pm is 30 +
        // 15 minutes away, 2700 seconds, and 11:51am has 15 - 9 = 6 minutes left, 360 seconds. The
        // others keep the usual 900.
        qint64 seconds;
    } cases[] = {
        {"12:30pm", 90, 2700},    // in 30 minutes
        {"11:51am", 90, 360},     // began 9 minutes ago
        {"11:45am|2pm", 20, 900}, // began 15 minutes ago: the one at 2 counts, 2 hours away
        {"2pm", 20, 900},          {"1:59pm|12:20pm", 90, 2100}, // the earliest of those left
        {"14:30|all day", 1, 900},                               // unreadable times are left out
        {"11:00am", 1, 900},
    };
    for (const auto& c : cases) {
        const TimelineEntryRelevance r = screenRelevance(Screen::calendar, calendarAt(c.times), std::nullopt);
        EXPECT_EQ(r.score, c.score) << c.times;
        EXPECT_EQ(r.duration.count(), c.seconds) << c.times;
    }
    // The calendar screen's rows come from the coming days; its relevance from today's events.
    EXPECT_EQ(screenRelevance(Screen::calendar,
                              snapOf(R"({"calendar":{"upcoming":[{"events":[{"time":"12:30pm"}]}]}})"),
                              std::nullopt)
                  .score,
              1);
}

TEST_F(ScreenEntryTest, PlaceholderAndUnloadedEntries)
{
    // The sample is the same whatever the screen, so even mocs shows 3 "waiting". Only the screen
    // itself is taken from the argument.
    const ScreenEntry sample = placeholderEntry(Screen::mocs);
    EXPECT_EQ(sample.screen, Screen::mocs);
    EXPECT_EQ(sample.count, 3);
    EXPECT_EQ(sample.countLabel, QStringLiteral("waiting"));
    EXPECT_TRUE(sample.online);
    EXPECT_FALSE(sample.relevance);
    EXPECT_EQ(describe(sample.lines),
              QStringList({"Renew passport | Admin | Oct 28 | warn | -", "Dentist | - | 9:00a |  | -",
                           "Call the vet | Lizard | - |  | -"}));
    // An entry with nothing loaded is offline but not stale, as there is no saved snapshot whose
    // age could be shown.
    const ScreenEntry unloaded = unloadedEntry(Screen::email);
    EXPECT_EQ(unloaded.empty, QStringLiteral("Open Quorrel to load this."));
    EXPECT_FALSE(unloaded.online);
    EXPECT_FALSE(unloaded.count);
    EXPECT_FALSE(unloaded.stale);
    EXPECT_FALSE(unloaded.relevance);
}
