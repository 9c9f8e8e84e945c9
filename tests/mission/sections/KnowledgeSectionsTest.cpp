/*
 * Exercises the section models behind search, calendar, cards, maps of content and skills,
 * archives and the ingest log, plus the freshness line, by comparing the rows, links and actions
 * they offer with exact expected text. Most section tests change `feed`, call `start()`, build the
 * model on the shared store or model, and call `reload()` after a later feed change. Requests go
 * to a fake server whose replies are either set in advance or held by the test, so pending states
 * can be observed before the answer is released. Rows are flattened to prefixed strings, which
 * lets one list comparison cover kind, text and order together. Rule-level tests call static
 * functions directly and need no server.
 */
#include "SectionFixture.h"

#include "mission/sections/ArchivesSectionModel.h"
#include "mission/sections/CalendarSectionsModel.h"
#include "mission/sections/CardSectionsModel.h"
#include "mission/sections/FreshTime.h"
#include "mission/sections/KnowledgeSectionModel.h"
#include "mission/sections/LogSectionModel.h"
#include "mission/sections/SearchSectionModel.h"
#include "mission/sections/TodaySectionsModel.h"
#include "platform/KeyValueStore.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QUrlQuery>

#include <cmath>
#include <limits>

using namespace MissionFixtures;

namespace {

// Keeps the order of the entries, so comparing with an expected list checks which actions are
// offered and also how they are arranged.
QStringList knowledgeTitles(const QList<RowActions::Entry>& entries)
{
    QStringList out;
    for (const RowActions::Entry& e : entries)
        out.append(e.title);
    return out;
}

// Flattens entries into strings whose prefix tells the kind: "# " header, "_ " footer, "~ " empty
// notice, and no prefix for an item. A footer without text therefore shows up as a bare "_ ",
// which the card tests expect between the cards and the completed group.
QStringList texts(const QList<RowEntry>& entries)
{
    QStringList out;
    for (const RowEntry& e : entries) {
        // There is no default branch: an entry of a kind not listed here would leave no trace in
        // the result, so a new kind needs its own prefix.
        switch (e.kind) {
        case RowEntry::Kind::header:
            out.append(QStringLiteral("# ") + e.text);
            break;
        case RowEntry::Kind::footer:
            out.append(QStringLiteral("_ ") + e.text);
            break;
        case RowEntry::Kind::empty:
            out.append(QStringLiteral("~ ") + e.text);
            break;
        case RowEntry::Kind::item:
            out.append(e.text);
            break;
        }
    }
    return out;
}

// Builds an archive with the check glyph U+2713, which the month grouping requires; a test that
// wants a roll-up item has to replace the glyph. Calls in the section tests pass rows instead of
// strings and so resolve to a different function of the same name.
Mission::Archive checked(const QString& done, const QString& text = QStringLiteral("t"))
{
    Mission::Archive a;
    a.done = done;
    a.glyph = QStringLiteral("\u2713");
    a.text = text;
    a.file = QStringLiteral("Roof");
    return a;
}

// The feed form of an archive. Path and raw line are added together for a restorable one and are
// otherwise absent as keys, not empty; the line number is 9 in both cases and so does not make an
// item restorable.
QJsonObject archive(const QString& done, const QString& glyph, const QString& text, bool restorable)
{
    QJsonObject a{{"done", done}, {"glyph", glyph}, {"text", text}, {"file", "Roof"}, {"line", 9}};
    if (restorable) {
        a["path"] = "1 Projects/Roof.md";
        // The explicit QString matters when Qt's string builder is enabled, because the sum is
        // then a builder object and not yet a string.
        a["raw"] = QString(QStringLiteral("- [x] ") + text);
    }
    return a;
}

// The title is the last part of the path, so "1 Projects/Roof.md" gives "Roof.md" and a path
// without a slash is its own title.
QJsonObject hit(const QString& path, const QString& why)
{
    return {
        {"path", path}, {"title", path.section('/', -1)}, {"score", 0.5}, {"why", why}, {"excerpt", "..."}};
}

} // namespace

// --- Search -----------------------------------------------------------------------------------

TEST(SearchRulesTest, TrimWhyFolderAndTheConfirmationTitle)
{
    // Spaces and tabs are stripped from the ends, while the newlines in the next check must
    // survive, so a general whitespace trim would not do.
    EXPECT_EQ(SearchSectionModel::trimmedQuery(QStringLiteral(" \tab \t")), QStringLiteral("ab"));
    EXPECT_EQ(SearchSectionModel::trimmedQuery(QStringLiteral("\nab\n")), QStringLiteral("\nab\n"));
    EXPECT_EQ(SearchSectionModel::whyLabel(QStringLiteral("title")), QStringLiteral("title"));
    EXPECT_EQ(SearchSectionModel::whyLabel(QStringLiteral("weak")), QStringLiteral("maybe"));
    EXPECT_EQ(SearchSectionModel::whyLabel(QStringLiteral("meaning")), QStringLiteral("meaning"));
    // The labels match by exact case, and whatever is not recognised, including a null string,
    // falls back to "meaning".
    EXPECT_EQ(SearchSectionModel::whyLabel(QStringLiteral("Title")), QStringLiteral("meaning"));
    EXPECT_EQ(SearchSectionModel::whyLabel(QString()), QStringLiteral("meaning"));
    EXPECT_EQ(SearchSectionModel::folderOf(QStringLiteral("1 Projects/Alpha/Plan.md")),
              QStringLiteral("1 Projects"));
    // Empty path parts are skipped: "/Areas//Home.md" leaves "Areas" and "Home.md", so the folder
    // is "Areas". "/Inbox.md/" leaves a single part, which is the note itself, and so has no
    // folder.
    EXPECT_EQ(SearchSectionModel::folderOf(QStringLiteral("/Areas//Home.md")), QStringLiteral("Areas"));
    EXPECT_EQ(SearchSectionModel::folderOf(QStringLiteral("Inbox.md")), std::nullopt);
    EXPECT_EQ(SearchSectionModel::folderOf(QStringLiteral("/Inbox.md/")), std::nullopt);
    // The title quotes the query with its outer spaces, although the request sent after confirming
    // carries the trimmed text.
    EXPECT_EQ(SearchSectionModel::askTitle(QStringLiteral(" roof ")),
              QStringLiteral("Ask Claude about \" roof \"? It reads the matching notes first."));
}

class SearchSectionTest : public SectionFixture
{
protected:
    // The home base answers each search after the delay the test gives for its query.
    void serveSearch(QHash<QString, FakeHomeBase::Responder>& held)
    {
        // Stores each responder instead of calling it, so the test picks when and in which order
        // the answers arrive. The hash is captured by reference and must outlive the requests, and
        // a second request for the same query would replace the responder held for the first.
        server.handle(
            "GET", "/mission/search", [&held](const FakeRequest& request, FakeHomeBase::Responder r) {
                // Fully decoding the value makes the hash key the plain text of the query, which
                // is what the tests later pass to `take`.
                const QString q = QUrlQuery(QString::fromLatin1(request.query.value_or(QByteArray())))
                                      .queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
                held.insert(q, std::move(r));
            });
    }
    // A null note leaves the key out of the body; an empty but non-null note would still be sent
    // as a key.
    static FakeReply answer(const QString& query, const QJsonArray& hits, const QString& note = {})
    {
        QJsonObject body{{"query", query}, {"hits", hits}};
        if (!note.isNull())
            body["note"] = note;
        return FakeReply::ok(QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
};

// Holds two searches open at once, twice over, to pin down both orders: a stale answer after the
// newer one, and a stale answer before it.
TEST_F(SearchSectionTest, OnlyTheNewestAnswerShowsAndEndsTheSpinner)
{
    start();
    QHash<QString, FakeHomeBase::Responder> held;
    serveSearch(held);
    SearchSectionModel search(*model);
    checked(search.hits());
    QSignalSpy dropped(&search, &SearchSectionModel::answerDropped);
    // Trimmed, these queries have one, zero and one characters, and submitting them starts
    // nothing. Two characters are enough, as the search for "ab" in the next test shows.
    for (const QString& nothing : {QStringLiteral("a"), QStringLiteral("  "), QStringLiteral(" b\t")}) {
        search.setQuery(nothing);
        search.submit();
        EXPECT_FALSE(search.searching());
    }
    // The request carries the trimmed query, so the responder is held under "roof" without the
    // spaces.
    search.setQuery(QStringLiteral(" roof "));
    search.submit();
    EXPECT_TRUE(search.searching());
    search.setQuery(QStringLiteral("roofer"));
    search.submit();
    // Both requests have to be in before a responder is taken, because `take` on a missing key
    // returns a default-built one.
    ASSERT_TRUE(waitUntil([&held] { return held.size() == 2; }));
    // The newer search answers first; the old one's late answer changes nothing.
    held.take(QStringLiteral("roofer"))(answer("roofer", {hit("1 Projects/Roof.md", "title")}));
    ASSERT_TRUE(waitUntil([&search] { return !search.searching(); }));
    ASSERT_TRUE(search.shown());
    EXPECT_EQ(search.hits().entries().size(), 1);
    EXPECT_EQ(dropped.size(), 0);
    // The stale answer carries two hits where the current one has one, so the unchanged count
    // below proves that it was not shown.
    held.take(QStringLiteral("roof"))(answer("roof", {hit("A.md", "weak"), hit("B.md", "weak")}));
    // A dropped answer changes nothing visible, so the signal is the event to wait for before
    // checking that everything stayed the same.
    ASSERT_TRUE(waitUntil([&dropped] { return dropped.size() == 1; }));
    EXPECT_EQ(search.result()->query, QStringLiteral("roofer"));
    EXPECT_EQ(search.hits().entries().size(), 1);
    EXPECT_FALSE(search.searching());

    // The old answer arriving while the newer search still runs keeps the spinner going.
    search.setQuery(QStringLiteral("gutter"));
    search.submit();
    search.setQuery(QStringLiteral("gutters"));
    search.submit();
    // Both earlier responders were taken out of the hash, so a size of two again means that the
    // two new requests have arrived.
    ASSERT_TRUE(waitUntil([&held] { return held.size() == 2; }));
    held.take(QStringLiteral("gutter"))(answer("gutter", {}));
    ASSERT_TRUE(waitUntil([&dropped] { return dropped.size() == 2; }));
    EXPECT_TRUE(search.searching());
    // The last accepted result is kept while a newer search runs; neither submitting nor the
    // dropped answer for "gutter" replaces it.
    EXPECT_EQ(search.result()->query, QStringLiteral("roofer"));
    held.take(QStringLiteral("gutters"))(
        answer("gutters", {}, QStringLiteral("From the vault on this computer")));
    ASSERT_TRUE(waitUntil([&search] { return !search.searching(); }));
    // An answer without hits still yields one row, the empty notice, which sets it apart from the
    // state in which no answer is shown and the list has no rows.
    EXPECT_EQ(texts(search.hits().entries()), QStringList{"~ Nothing in the vault matches."});
    EXPECT_EQ(search.note(), QStringLiteral("From the vault on this computer"));
}

TEST_F(SearchSectionTest, AnAnswerShowsOnlyWhileItMatchesTheFieldAndTheQueryTravelsEncoded)
{
    start();
    // This reply is set for the path and not for a query, so the query named in the body is what
    // the model compares with the field.
    server.reply("GET", "/mission/search",
                 answer("ab", {hit("1 Projects/Alpha/Plan.md", "title"), hit("Inbox.md", "weak")}));
    SearchSectionModel search(*model);
    checked(search.hits());
    search.setQuery(QStringLiteral(" ab "));
    search.submit();
    ASSERT_TRUE(waitUntil([&search] { return !search.searching(); }));
    ASSERT_TRUE(search.shown());
    EXPECT_EQ(search.hits().entries().size(), 2);
    EXPECT_EQ(server.requests("/mission/search").last().query, QByteArray("q=ab"));
    const RowLines plan = search.hitLines(0);
    EXPECT_EQ(plan.lines.first().trailing, QStringLiteral("title"));
    EXPECT_EQ(plan.lines.last().text, QStringLiteral("1 Projects"));
    // "Inbox.md" has no folder, so its row has two lines and ends with a secondary line, whereas
    // the first hit ends with its folder "1 Projects".
    const RowLines inbox = search.hitLines(1);
    EXPECT_EQ(inbox.lines.first().trailing, QStringLiteral("maybe"));
    EXPECT_EQ(inbox.lines.first().tone, RowLines::Tone::muted);
    EXPECT_EQ(inbox.lines.last().tone, RowLines::Tone::secondary);
    EXPECT_EQ(inbox.lines.size(), 2);
    // The link drops the ".md" ending and encodes the slash as %2F and the space as %20, so the
    // whole path stays one query value.
    EXPECT_EQ(search.hitLink(0).toString(QUrl::FullyEncoded),
              QStringLiteral("obsidian://open?vault=second_brain&file=1%20Projects%2FAlpha%2FPlan"));

    // Editing the field hides the answer without discarding it: "abc" does not match "ab", but
    // "ab" plus a tab trims back to it and the hits return with no new submit. Calling `clear`
    // does discard the result.
    search.setQuery(QStringLiteral("abc"));
    EXPECT_FALSE(search.shown());
    EXPECT_TRUE(search.hits().entries().isEmpty());
    search.setQuery(QStringLiteral("ab\t"));
    EXPECT_TRUE(search.shown());
    EXPECT_EQ(search.hits().entries().size(), 2);
    search.clear();
    EXPECT_TRUE(search.query().isEmpty());
    EXPECT_FALSE(search.result());

    // Each of these characters has a meaning inside a URL. Sent raw, the ampersand would end the
    // value and the hash would begin a fragment, so the raw request query is compared and not a
    // decoded form.
    server.reply("GET", "/mission/search", answer("a+b&c=d#e", {}));
    search.setQuery(QStringLiteral("a+b&c=d#e"));
    search.submit();
    ASSERT_TRUE(waitUntil([&search] { return !search.searching(); }));
    EXPECT_EQ(server.requests("/mission/search").last().query, QByteArray("q=a%2Bb%26c%3Dd%23e"));
    EXPECT_TRUE(search.shown());
}

// Walks through cancel, a failed start and a successful start on one model, which also shows that
// neither of the first two blocks a later attempt.
TEST_F(SearchSectionTest, AskingConfirmsFirstAndHandsTheChatOver)
{
    start();
    SearchSectionModel search(*model);
    checked(search.hits());
    search.setQuery(QStringLiteral(" roof "));
    // The answer is set before `ask` because the confirmation comes up during that call; the alert
    // can be checked straight afterwards without waiting.
    dialogs.answerNextAlert(QStringLiteral("Cancel"));
    search.ask();
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_EQ(dialogs.alerts().first().title,
              QStringLiteral("Ask Claude about \" roof \"? It reads the matching notes first."));
    EXPECT_FALSE(search.asking());
    EXPECT_TRUE(server.requests("/mission/agent").isEmpty());

    // A failing start clears the spinner and hands nothing over.
    server.reply("POST", "/mission/agent", FakeReply::withStatus(500, R"({"error":"busy"})"));
    dialogs.answerNextAlert(QStringLiteral("Open chat"));
    search.ask();
    // The spinner is already on when `ask` returns, so the wait that follows sees it really switch
    // off and not a state that was never entered.
    EXPECT_TRUE(search.asking());
    ASSERT_TRUE(waitUntil([&search] { return !search.asking(); }));
    EXPECT_TRUE(agentChats.isEmpty());

    server.reply("POST", "/mission/agent", FakeReply::ok(R"({"session":{"id":"s5"},"prompt":"Read roof"})"));
    dialogs.answerNextAlert(QStringLiteral("Open chat"));
    search.ask();
    ASSERT_TRUE(waitUntil([this] { return agentChats.size() == 1; }));
    // The fixture records a handed-over chat as session id and prompt joined by a bar, here "s5"
    // and "Read roof".
    EXPECT_EQ(agentChats.first(), QStringLiteral("s5|Read roof"));
    EXPECT_EQ(bodyOf(server.requests("/mission/agent").last()).value("query"), QStringLiteral("roof"));
    // Waited for separately, since the chat being handed over does not by itself show that the
    // spinner has stopped.
    ASSERT_TRUE(waitUntil([&search] { return !search.asking(); }));
}

// --- Freshness --------------------------------------------------------------------------------

TEST(FreshTimeTest, TimesTodayAndDaysOtherwiseInTheLocale)
{
    // Zone, locale and current time are all fixed here and passed in, so the expected texts do not
    // depend on the machine running the test.
    const QTimeZone zone(QByteArrayLiteral("America/New_York"));
    ASSERT_TRUE(zone.isValid());
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Tuesday 12 March 2024, 15:00 in New York.
    const QDateTime now(QDate(2024, 3, 12), QTime(15, 0), zone);
    // Stamps are doubles holding milliseconds since the epoch, converted from a wall time in the
    // test's zone.
    const auto at = [&zone](QDate date, QTime time) {
        return double(QDateTime(date, time, zone).toMSecsSinceEpoch());
    };

    // Locale data may put a narrow no-break space before AM and PM.
    const auto plain = [](std::optional<QString> text) {
        return text ? std::optional<QString>(text->replace(QChar(0x202f), QChar(u' '))) : std::nullopt;
    };
    Mission::Freshness f;
    f.email = at(QDate(2024, 3, 12), QTime(9, 41));
    f.calendar = at(QDate(2024, 3, 11), QTime(20, 5));
    // Parts appear for the stamps that are set, followed by the connection state. The mail stamp
    // is from the current day and shows the time alone; the calendar stamp is from the evening
    // before and gains its weekday.
    EXPECT_EQ(plain(FreshTime::line(f, false, now, us)),
              QStringLiteral("mail 9:41 AM \u00b7 calendar Mon 8:05 PM \u00b7 polling"));
    EXPECT_EQ(FreshTime::line({}, true, now, us), QStringLiteral("live"));
    EXPECT_EQ(FreshTime::line({}, false, now, us), QStringLiteral("polling"));
    f.messages = at(QDate(2024, 3, 12), QTime(0, 0));
    // Today's midnight is today: the time alone.
    EXPECT_TRUE(FreshTime::line(f, true, now, us).contains(QStringLiteral("texts 12:00")));
    // Whatever is not the current day gets a weekday, in either direction and at any distance:
    // tomorrow reads "Wed", and 1 February, almost six weeks back, reads just "Thu" without a
    // date.
    EXPECT_EQ(plain(FreshTime::text(at(QDate(2024, 3, 13), QTime(8, 0)), now, us)),
              QStringLiteral("Wed 8:00 AM"));
    EXPECT_EQ(plain(FreshTime::text(at(QDate(2024, 2, 1), QTime(8, 0)), now, us)),
              QStringLiteral("Thu 8:00 AM"));
    // NaN, the infinities and values far outside the range of a 64-bit integer. Converting such a
    // double to an integer is undefined in C++, so they have to be rejected before the conversion;
    // the line then omits that part and keeps the others.
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        EXPECT_EQ(FreshTime::text(bad, now, us), std::nullopt);
        Mission::Freshness odd;
        odd.email = bad;
        odd.calendar = at(QDate(2024, 3, 12), QTime(9, 41));
        EXPECT_EQ(plain(FreshTime::line(odd, true, now, us)), QStringLiteral("calendar 9:41 AM \u00b7 live"));
    }
    // Another locale uses its own forms.
    const QString german =
        FreshTime::text(at(QDate(2024, 3, 11), QTime(20, 5)), now, QLocale(QLocale::German, QLocale::Germany))
            .value_or(QString());
    // Start and end are checked instead of the whole text, because the form of the abbreviated
    // weekday and what separates it from the time depend on the locale data.
    EXPECT_TRUE(german.startsWith(QStringLiteral("Mo"))) << german.toStdString();
    EXPECT_TRUE(german.endsWith(QStringLiteral("20:05"))) << german.toStdString();
}

// --- Calendar ---------------------------------------------------------------------------------

class CalendarSectionsTest : public SectionFixture
{
};

// Goes from a filled calendar to an empty one, so both the rows and the parts that must disappear
// with the data are covered.
TEST_F(CalendarSectionsTest, DaysCalendarsCountsAndSynced)
{
    feed["calendar"] = QJsonObject{
        {"upcoming", QJsonArray{QJsonObject{{"day", "Today"},
                                            {"events", QJsonArray{QJsonObject{{"time", "10:00"},
                                                                              {"title", "Standup"},
                                                                              {"location", ""},
                                                                              {"calendar", "Work"}}}}},
                                QJsonObject{{"day", "Wed 13"}, {"events", QJsonArray{}}}}},
        {"calendars", QJsonArray{QJsonObject{{"name", "Work"}, {"kind", "caldav"}, {"count", 1}},
                                 QJsonObject{{"name", "Home"}, {"kind", "local"}, {"count", 0}}}},
        {"synced", "9:40"}};
    feed["freshness"] = QJsonObject{{"calendar", 1'800'000'000'000.0}};
    start();
    // The footer line: the calendar's stamp of the main base (mail and texts come from their own).
    EXPECT_TRUE(FreshTime::line(store().mission()->freshness, false, clock->now().toLocalTime())
                    .startsWith(QStringLiteral("calendar ")));
    CalendarSectionsModel calendar(store());
    checked(calendar.rows());
    // Empty fields are left out when an item's text is joined: the blank location leaves no gap in
    // "10:00, Standup, Work". A day without events keeps its header and gets a notice beneath it.
    EXPECT_EQ(
        texts(calendar.rows().entries()),
        (QStringList{"# Today", "10:00, Standup, Work", "# Wed 13", "~ Nothing scheduled.", "# Calendars",
                     "Work, caldav, 1", "Home, local, 0", "Open Calendar", "_ Synced 9:40"}));
    // Item numbers run through all groups and skip headers, notices and footers: 0 is the event, 1
    // "Work", 2 "Home" and 3 "Open Calendar". A calendar with a count of zero shows no count.
    EXPECT_EQ(calendar.calendarLines(1).lines.first().trailing, QStringLiteral("1 this week"));
    EXPECT_TRUE(calendar.calendarLines(2).lines.first().trailing.isEmpty());
    EXPECT_EQ(calendar.openCalendarItem(), 3);

    // An empty sync time removes the footer altogether, and with no days in the feed no notice is
    // shown in their place.
    feed["calendar"] = QJsonObject{{"upcoming", QJsonArray{}}, {"calendars", QJsonArray{}}, {"synced", ""}};
    reload();
    EXPECT_EQ(texts(calendar.rows().entries()), (QStringList{"# Calendars", "Open Calendar"}));
    EXPECT_EQ(calendar.footer(), std::nullopt);
}

// Covers three cases in turn: nothing set up and an empty feed, nothing set up but events in the
// feed, and the vault chosen as the source.
TEST_F(CalendarSectionsTest, WithNoCalendarHereTheDaysSayWhyNotThatTheyAreEmpty)
{
    const QString missing = QStringLiteral("No calendar is set up on this computer. Choose one.");
    // Set before `start()`, so the first rows the models build already see that this computer has
    // no calendar.
    device.calendar->missing = missing;
    const QJsonObject emptyWeek{
        {"upcoming", QJsonArray{QJsonObject{{"day", "Today"}, {"events", QJsonArray{}}},
                                QJsonObject{{"day", "Wed 13"}, {"events", QJsonArray{}}}}},
        {"calendars", QJsonArray{}},
        {"synced", ""}};
    feed["calendar"] = emptyWeek;
    // `toObject` returns a copy, so the changed object has to be written back into the feed to
    // take effect.
    QJsonObject today = feed["today"].toObject();
    today["calendar"] = QJsonArray{};
    feed["today"] = today;
    start();
    CalendarSectionsModel calendar(store());
    TodaySectionsModel todaySections(*model);
    checked(calendar.rows(), todaySections.happening(), todaySections.due());
    // One notice with the reason replaces both day headers, since "Nothing scheduled." under each
    // day would read as if a calendar had been looked at. The list for today shows the same
    // reason.
    EXPECT_EQ(texts(calendar.rows().entries()),
              (QStringList{"~ " + missing, "# Calendars", "Open Calendar"}));
    EXPECT_EQ(todaySections.happening().entries(), QList<RowEntry>{RowEntry::empty(missing)});

    // The feed's own events still show as they are.
    feed["calendar"] = QJsonObject{
        {"upcoming", QJsonArray{QJsonObject{{"day", "Today"},
                                            {"events", QJsonArray{QJsonObject{{"time", "10:00"},
                                                                              {"title", "Standup"},
                                                                              {"location", ""},
                                                                              {"calendar", "Work"}}}}},
                                QJsonObject{{"day", "Wed 13"}, {"events", QJsonArray{}}}}},
        {"calendars", QJsonArray{}},
        {"synced", ""}};
    reload();
    // One event anywhere in the week is enough to bring the days back, so "Wed 13" gets its
    // ordinary notice although the computer's calendar is still missing.
    EXPECT_EQ(texts(calendar.rows().entries()),
              (QStringList{"# Today", "10:00, Standup, Work", "# Wed 13", "~ Nothing scheduled.",
                           "# Calendars", "Open Calendar"}));

    // The vault's calendar chosen: what this computer keeps does not matter.
    KeyValueStore::standard().setValue(QStringLiteral("calendarSource"), QStringLiteral("vault"));
    feed["calendar"] = emptyWeek;
    reload();
    // The feed is as empty as in the first case and `missing` is still set; the chosen source
    // alone turns the reason back into the ordinary day notices.
    EXPECT_EQ(texts(calendar.rows().entries()),
              (QStringList{"# Today", "~ Nothing scheduled.", "# Wed 13", "~ Nothing scheduled.",
                           "# Calendars", "Open Calendar"}));
    EXPECT_EQ(todaySections.happening().entries(),
              QList<RowEntry>{RowEntry::empty("Nothing on the calendar today.")});
}

// --- Cards ------------------------------------------------------------------------------------

namespace {

Mission::Todo todoAt(int line)
{
    return {QStringLiteral("1 Projects/Roof.md"), line, QStringLiteral("- [ ] t%1").arg(line),
            QStringLiteral(" "), QStringLiteral("t%1").arg(line)};
}

// The path is passed separately from the to-do's own path, so a test can give an entry for another
// note, or one for this note without a to-do.
Mission::Next nextOf(const QString& path, std::optional<Mission::Todo> todo)
{
    return {QStringLiteral("n"), path, false, std::move(todo)};
}

} // namespace

// Each case checks two results from the same input: which to-do counts as next, and the order in
// which the card's to-dos are then listed.
TEST(CardRulesTest, TheNextToDoComesFirstAndOnlyTheFirstMatchingNextCounts)
{
    Mission::Card card;
    card.name = QStringLiteral("Roof");
    card.path = QStringLiteral("1 Projects/Roof.md");
    card.todos = {todoAt(1), todoAt(2), todoAt(3)};
    const auto lines = [](const QList<Mission::Todo>& todos) {
        QList<qint64> out;
        for (const Mission::Todo& t : todos)
            out.append(t.line);
        return out;
    };
    // `nextLine` is the line of the expected next to-do, or empty for none, and `order` holds the
    // expected line numbers of the card's to-dos from top to bottom.
    struct Case
    {
        QList<Mission::Next> next;
        std::optional<qint64> nextLine;
        QList<qint64> order;
    };
    // The same line as an existing to-do but with different raw text, to show that moving to the
    // front goes by line and not by raw text.
    Mission::Todo otherRaw = todoAt(3);
    otherRaw.raw = QStringLiteral("changed");
    const QList<Case> cases{
        {{}, std::nullopt, {1, 2, 3}},
        {{nextOf("1 Projects/Other.md", todoAt(3))}, std::nullopt, {1, 2, 3}},
        {{nextOf("1 Projects/Roof.md", std::nullopt), nextOf("1 Projects/Roof.md", todoAt(3))},
         std::nullopt,
         {1, 2, 3}},
        {{nextOf("1 Projects/Roof.md", todoAt(3)), nextOf("1 Projects/Roof.md", todoAt(2))}, 3, {3, 1, 2}},
        {{nextOf("1 Projects/Roof.md", otherRaw)}, 3, {3, 1, 2}},
        {{nextOf("1 Projects/Roof.md", todoAt(9))}, 9, {1, 2, 3}},
        {{nextOf("1 projects/roof.md", todoAt(2))}, std::nullopt, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const std::optional<Mission::Todo> next = CardSectionsModel::nextTodo(card, c.next);
        EXPECT_EQ(next ? std::optional<qint64>(next->line) : std::nullopt, c.nextLine);
        EXPECT_EQ(lines(CardSectionsModel::todos(card, c.next)), c.order);
    }
    // The link is built from the card's name and not its path, hence "Roof" without the folder.
    EXPECT_EQ(CardSectionsModel::noteLink(card).toString(QUrl::FullyEncoded),
              QStringLiteral("obsidian://open?vault=second_brain&file=Roof"));
}

class CardSectionsTest : public SectionFixture
{
};

// Follows one card from folded to open to a pending "Done". Item numbers shift as groups open, so
// the row meant by a number depends on what has been activated before.
TEST_F(CardSectionsTest, CardsFoldActOnTheirNextToDoAndSendOnceWhilePending)
{
    start();
    CardSectionsModel projects(CardSectionsModel::Kind::projects, *model);
    CardSectionsModel areas(CardSectionsModel::Kind::areas, *model);
    checked(projects.rows(), areas.rows());
    EXPECT_EQ(texts(areas.rows().entries()), QStringList{"~ No active areas."});
    // One card, collapsed, and the recently completed group, folded.
    EXPECT_EQ(texts(projects.rows().entries()), (QStringList{"Roof", "_ ", "Recently completed"}));
    const RowLines header = projects.lines(0);
    EXPECT_EQ(header.lines.first().trailing, QStringLiteral("1"));
    EXPECT_TRUE(header.lines.first().after.isEmpty());

    // Taken while the card is folded and run further down after the rows have changed, so these
    // actions must hold their own to-do and not look it up by row.
    RowActions a = projects.actions(0);
    EXPECT_EQ(knowledgeTitles(a.leading), QStringList{"Send to AI"});
    EXPECT_EQ(knowledgeTitles(a.trailing), (QStringList{"Done", "Archive"}));
    EXPECT_TRUE(a.trailingFullSwipe);
    EXPECT_FALSE(a.leadingFullSwipe);
    EXPECT_EQ(knowledgeTitles(a.menu), (QStringList{"Send to AI", "Done", "Archive"}));

    // Clicking the header opens the card: details, then the next to-do marked NEXT.
    projects.activate(0);
    EXPECT_EQ(texts(projects.rows().entries()),
              (QStringList{"Roof", "build ", "Call", "_ ", "Recently completed"}));
    // With the card open, item 0 is its header, 1 the details, 2 the next to-do and 3 the
    // completed group, which is why `activate(3)` below opens that group.
    EXPECT_EQ(projects.itemKind(2), CardSectionsModel::ItemKind::todo);
    EXPECT_TRUE(projects.todoRow(2).isNext);
    EXPECT_TRUE(projects.todoRow(2).compact);
    EXPECT_EQ(projects.lines(1).lines.first().text, QStringLiteral("build"));
    EXPECT_TRUE(projects.lines(1).lines.first().italic);
    // It stays open over a feed update that keeps its path.
    reload();
    EXPECT_EQ(projects.rows().entries().size(), 5);
    projects.activate(3);
    EXPECT_TRUE(projects.doneOpen());
    EXPECT_EQ(texts(projects.rows().entries()).last(), QStringLiteral("Measure"));
    // Opening the completed group is state of one model and does not carry over to the other kind.
    EXPECT_FALSE(areas.doneOpen());

    // Keeping the responder leaves the request unanswered, so the to-do stays pending until the
    // test replies.
    FakeHomeBase::Responder held;
    server.handle("POST", "/mission/todo",
                  [&held](const FakeRequest&, FakeHomeBase::Responder r) { held = std::move(r); });
    // The action comes from the card's header, yet the to-do row is marked pending at once, before
    // the server has received anything.
    a.trailing.first().run();
    EXPECT_TRUE(projects.isTodoPending(2));
    // The second "Done" is run from freshly fetched actions, so sending once depends on the to-do
    // being pending and not on reusing the same action object.
    projects.actions(0).menu.at(1).run();
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    EXPECT_EQ(server.requests("/mission/todo").size(), 1);
    // The raw line travels with the line number, so the request names the to-do by its text as
    // well as its position.
    EXPECT_EQ(
        bodyOf(server.requests("/mission/todo").first()),
        (QJsonObject{{"path", "1 Projects/Roof.md"}, {"line", 4}, {"raw", "- [ ] Call"}, {"done", true}}));
    held(FakeReply::ok("{}"));
    ASSERT_TRUE(waitUntil([&projects] { return !projects.isTodoPending(2); }));

    server.reply("POST", "/mission/agent", FakeReply::ok(R"({"session":{"id":"s3"},"prompt":"Roof"})"));
    projects.actions(0).leading.first().run();
    ASSERT_TRUE(waitUntil([this] { return agentChats.size() == 1; }));
    // Sending the card to the AI posts just the path of the note; neither the to-do nor the card's
    // name is part of the request.
    EXPECT_EQ(bodyOf(server.requests("/mission/agent").last()),
              (QJsonObject{{"path", "1 Projects/Roof.md"}}));
}

// The path is changed so that no next entry in the feed matches it. Without a next to-do even
// "Archive" and "Send to AI" are gone, which leaves the row with no swipe or menu at all.
TEST_F(CardSectionsTest, ACardWithoutANextToDoOffersNothingAndDriftShows)
{
    // Each JSON level is a copy, so the card is edited first and then put back into the section
    // and the section into the feed.
    QJsonObject cards = feed["projects"].toObject();
    QJsonObject card = cards["cards"].toArray().first().toObject();
    card["path"] = "1 Projects/Other.md";
    card["drift"] = true;
    card["todos"] = QJsonArray{};
    card["blocked"] = "the council";
    card["phase"] = "";
    cards["cards"] = QJsonArray{card};
    cards["done"] = QJsonArray{};
    feed["projects"] = cards;
    start();
    CardSectionsModel projects(CardSectionsModel::Kind::projects, *model);
    checked(projects.rows());
    EXPECT_TRUE(projects.actions(0).isEmpty());
    EXPECT_EQ(projects.lines(0).lines.first().after, QStringLiteral("\u26a0\ufe0f drift"));
    // A card without to-dos shows no count at all, not a zero.
    EXPECT_TRUE(projects.lines(0).lines.first().trailing.isEmpty());
    projects.activate(0);
    const RowLines detail = projects.lines(1);
    // The empty phase still takes up the first line, so the blocked note stays second and "Open
    // note" third.
    ASSERT_EQ(detail.lines.size(), 3);
    EXPECT_EQ(detail.lines.at(0).text, QString());
    EXPECT_EQ(detail.lines.at(1).text, QStringLiteral("\u26d4 Blocked: the council"));
    EXPECT_EQ(detail.lines.at(2).text, QStringLiteral("Open note"));
}

// --- Maps of content and skills ---------------------------------------------------------------

TEST_F(CalendarSectionsTest, MapsOfContentAndSkillsListTheFeedInOrder)
{
    feed["mocs"] = QJsonArray{QJsonObject{{"name", "Garden"}, {"label", "Garden MOC"}},
                              QJsonObject{{"name", "Alpha"}, {"label", "Alpha"}}};
    feed["skills"] = QJsonArray{QJsonObject{{"name", "triage"}, {"text", ""}}};
    start();
    KnowledgeSectionModel mocs(KnowledgeSectionModel::Kind::mocs, store());
    KnowledgeSectionModel skills(KnowledgeSectionModel::Kind::skills, store());
    checked(mocs.rows(), skills.rows());
    EXPECT_EQ(texts(mocs.rows().entries()),
              (QStringList{"# Maps of content", "Garden MOC", "Alpha", "_ Opens in Obsidian."}));
    // The link uses the name "Garden", while the row shows the label "Garden MOC".
    EXPECT_EQ(mocs.link(0).toString(QUrl::FullyEncoded),
              QStringLiteral("obsidian://open?vault=second_brain&file=Garden"));
    // A skill with an empty text keeps its second line, so its row has as many lines as the
    // others.
    EXPECT_EQ(skills.lines(0).lines.size(), 2);
    EXPECT_EQ(texts(skills.rows().entries()).last(),
              QStringLiteral("_ Pipeline: chat \u2192 distill \u2192 0 Ingest \u2192 triage \u2192 filed. "
                             "Lint audits monthly."));
    feed["mocs"] = QJsonArray{};
    reload();
    // Without entries the header and footer remain and no empty notice is added, unlike in the
    // archives and the log.
    EXPECT_EQ(texts(mocs.rows().entries()), (QStringList{"# Maps of content", "_ Opens in Obsidian."}));
}

// --- Archives ---------------------------------------------------------------------------------

TEST(ArchiveMonthsTest, GroupsInFeedOrderWithTheirTitles)
{
    // `groups` and `sizes` run in parallel: the entry at one position in both describes the same
    // expected month.
    struct Case
    {
        QStringList done;
        QList<QPair<QString, QString>> groups; // id, title
        QList<int> sizes;
    };
    // The id is the first seven characters of the date, or "none" when there are fewer. Groups
    // follow first appearance and gather by id, so "2025-03-30" joins March although a February
    // row stands between. "2025-3-7" gives the id "2025-3-" but still the title "March 2025", so
    // two groups may share a title. Month 13, month 00, "+3" or slashes leave the id as title. The
    // last case counts each emoji as one character although it takes two UTF-16 units.
    const QList<Case> cases{
        {{"2025-03-14", "2025-03-02", "2025-02-27", "2025-03-30"},
         {{"2025-03", "March 2025"}, {"2025-02", "February 2025"}},
         {3, 1}},
        {{"", "2025", "2025-03-14"}, {{"none", "No date"}, {"2025-03", "March 2025"}}, {2, 1}},
        {{"2025-13-01"}, {{"2025-13", "2025-13"}}, {1}},
        {{"2025-3-7", "2025-03-07"}, {{"2025-3-", "March 2025"}, {"2025-03", "March 2025"}}, {1, 1}},
        {{"2025/03/14"}, {{"2025/03", "2025/03"}}, {1}},
        {{"2025-00-10"}, {{"2025-00", "2025-00"}}, {1}},
        {{"2025-+3-01"}, {{"2025-+3", "2025-+3"}}, {1}},
        {{"\U0001F4C5\U0001F4C5-03-01x"}, {{"\U0001F4C5\U0001F4C5-03-0", "\U0001F4C5\U0001F4C5-03-0"}}, {1}},
    };
    for (const Case& c : cases) {
        QList<Mission::Archive> rows;
        for (const QString& d : c.done)
            rows.append(checked(d));
        // Roll-up items never join a month.
        Mission::Archive other = checked(QStringLiteral("2025-04-01"));
        // A different, heavier check mark than U+2713. If it were accepted, every case would gain
        // an April 2025 group and fail on the count.
        other.glyph = QStringLiteral("\u2714");
        rows.append(other);
        const QList<ArchiveMonth> months = ArchivesSectionModel::months(rows);
        // Has to stop the test on a mismatch, because the loop below indexes the expected lists by
        // the actual months.
        ASSERT_EQ(months.size(), c.groups.size()) << c.done.join(',').toStdString();
        for (qsizetype i = 0; i < months.size(); ++i) {
            EXPECT_EQ(months.at(i).id, c.groups.at(i).first);
            EXPECT_EQ(months.at(i).title, c.groups.at(i).second);
            EXPECT_EQ(months.at(i).rows.size(), c.sizes.at(i));
        }
    }
}

class ArchivesSectionTest : public SectionFixture
{
};

// Mixes the degrees of information an archive can carry, from path and raw line down to no date,
// then restores the complete one and finally empties the feed.
TEST_F(ArchivesSectionTest, SectionsFootersRestoreAndPending)
{
    feed["archives"] = QJsonArray{
        archive("2025-03-14", "\u2713", "Paint", true), archive("2025-02-27", "\u2713", "Sand", false),
        archive("", "\u2713", "Prime", false), archive("Mon", "\u25c6", "Read the survey", false)};
    // Has a path but no raw line. Inserted at position 2 it lands after "Sand", making the item
    // numbers Paint 0, Sand 1, Nail 2, Prime 3 and the roll-up entry 4.
    QJsonObject pathOnly = archive("2025-02-01", "\u2713", "Nail", false);
    pathOnly["path"] = "1 Projects/Roof.md";
    QJsonArray all = feed["archives"].toArray();
    all.insert(2, pathOnly);
    feed["archives"] = all;
    start();
    ArchivesSectionModel archives(store(), jobs(), notes());
    checked(archives.rows());
    EXPECT_EQ(texts(archives.rows().entries()),
              (QStringList{"# March 2025", "Paint", "# February 2025", "Sand", "Nail", "# No date", "Prime",
                           "_ Right-click to restore.", "# Journal wrap roll-up", "\u25c6 Read the survey",
                           "_ \u25c6 evidence \u00b7 \u25c7 claim"}));
    EXPECT_EQ(archives.lines(0).lines.at(1).text, QStringLiteral("Roof \u00b7 2025-03-14"));
    // Without a date the second line is the file alone, with no dangling separator.
    EXPECT_EQ(archives.lines(3).lines.at(1).text, QStringLiteral("Roof"));
    EXPECT_TRUE(archives.lines(0).lines.first().struck);
    EXPECT_EQ(archives.lines(4).glyph, QStringLiteral("\u25c6"));
    // Restore only where it can be done: path and raw line.
    EXPECT_EQ(knowledgeTitles(archives.actions(0).trailing), QStringList{"Restore"});
    EXPECT_EQ(knowledgeTitles(archives.actions(0).menu), (QStringList{"Restore", "Open in Obsidian"}));
    EXPECT_TRUE(archives.actions(1).trailing.isEmpty());
    EXPECT_EQ(knowledgeTitles(archives.actions(1).menu), QStringList{"Open in Obsidian"});
    // The path on its own is not enough to restore "Nail", so it is offered opening in Obsidian
    // and nothing more. The roll-up entry below has no actions.
    EXPECT_EQ(knowledgeTitles(archives.actions(2).menu), QStringList{"Open in Obsidian"});
    EXPECT_TRUE(archives.actions(4).isEmpty());

    FakeHomeBase::Responder held;
    server.handle("POST", "/mission/todo",
                  [&held](const FakeRequest&, FakeHomeBase::Responder r) { held = std::move(r); });
    archives.actions(0).trailing.first().run();
    EXPECT_TRUE(archives.isPending(0));
    // The tone changes as soon as the action runs, so the row shows the pending state before the
    // server has answered.
    EXPECT_EQ(archives.lines(0).lines.first().tone, RowLines::Tone::secondary);
    // Pending: the menu stays, the click does not open, a second restore sends nothing.
    EXPECT_EQ(knowledgeTitles(archives.actions(0).menu), (QStringList{"Restore", "Open in Obsidian"}));
    archives.actions(0).menu.first().run();
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    EXPECT_EQ(server.requests("/mission/todo").size(), 1);
    // Restoring is the to-do request with `done` false, and its raw line is the checked form "-
    // [x] Paint".
    EXPECT_EQ(
        bodyOf(server.requests("/mission/todo").first()),
        (QJsonObject{{"path", "1 Projects/Roof.md"}, {"line", 9}, {"raw", "- [x] Paint"}, {"done", false}}));
    held(FakeReply::ok("{}"));
    ASSERT_TRUE(waitUntil([&archives] { return !archives.isPending(0); }));

    feed["archives"] = QJsonArray{archive("Mon", "\u25c7", "Claim", false)};
    reload();
    // The two halves fall back separately: a feed with just a roll-up item shows the notice for
    // checked-off to-dos above a filled roll-up. The glyph legend stays even when both halves are
    // empty.
    EXPECT_EQ(texts(archives.rows().entries()),
              (QStringList{"# Checked off", "~ No checked-off todos yet.", "# Journal wrap roll-up",
                           "\u25c7 Claim", "_ \u25c6 evidence \u00b7 \u25c7 claim"}));
    feed["archives"] = QJsonArray{};
    reload();
    EXPECT_EQ(texts(archives.rows().entries()),
              (QStringList{"# Checked off", "~ No checked-off todos yet.", "# Journal wrap roll-up",
                           "~ No sessions logged yet.", "_ \u25c6 evidence \u00b7 \u25c7 claim"}));
}

// --- Ingest log -------------------------------------------------------------------------------

class LogSectionTest : public SectionFixture
{
};

// The log's undo follows the same pattern as a card's "Done": run it twice while the answer is
// held, and expect a single request.
TEST_F(LogSectionTest, FooterLinesAndAnUndoThatSendsOnceWhilePending)
{
    // An absent `undo` leaves the key out, whereas a null string writes the key with an empty
    // value. The entries below use both forms, and neither may offer an undo.
    const auto entry = [](const QString& stamp, const QString& who, const QString& what,
                          std::optional<QString> undo) {
        QJsonObject o{
            {"stamp", stamp}, {"when", "10:02"}, {"who", who}, {"what", what}, {"heading", "Mon [1]"}};
        if (undo)
            o["undo"] = *undo;
        return o;
    };
    feed["ingestLog"] = QJsonArray{entry("s1", "claude", "Filed scan", QStringLiteral("uid 1&x")),
                                   entry("s2", "", "", QString()), entry("s3", "", "", std::nullopt),
                                   entry("s4", "", "", std::nullopt)};
    start();
    LogSectionModel log(store(), jobs());
    checked(log.rows());
    const QStringList lines = texts(log.rows().entries());
    EXPECT_EQ(lines.first(), QStringLiteral("# Ingest Log"));
    // One header, four entries and one footer.
    EXPECT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.last(), QStringLiteral("_ Right-click to undo a calendar add."));
    EXPECT_EQ(log.lines(0).lines.at(1).text, QStringLiteral("10:02 \u00b7 claude"));
    // With an empty `what` the heading stands in as the title, and with an empty `who` the second
    // line is the time without a separator.
    EXPECT_EQ(log.lines(1).lines.at(0).text, QStringLiteral("Mon [1]"));
    EXPECT_EQ(log.lines(1).lines.at(1).text, QStringLiteral("10:02"));
    EXPECT_TRUE(log.actions(1).isEmpty());
    EXPECT_TRUE(log.actions(2).isEmpty());
    EXPECT_EQ(knowledgeTitles(log.actions(0).trailing), QStringList{"Undo"});
    EXPECT_EQ(knowledgeTitles(log.actions(0).menu), QStringList{"Undo"});
    // The link points at a heading inside the log note: the brackets of "Mon [1]" are dropped,
    // giving "Mon 1", and the hash before it is encoded as %23 so that it stays part of the file
    // value.
    EXPECT_EQ(LogSectionModel::link(log.entries().at(0)).toString(QUrl::FullyEncoded),
              QStringLiteral("obsidian://open?vault=second_brain&file=System%2FIngest%20Log%23Mon%201"));

    FakeHomeBase::Responder held;
    server.handle("POST", "/mission/calendar-undo",
                  [&held](const FakeRequest&, FakeHomeBase::Responder r) { held = std::move(r); });
    log.actions(0).trailing.first().run();
    EXPECT_TRUE(log.isPending(0));
    // The pending key is "cal|" followed by the undo value as it stands, with its space and
    // ampersand unescaped.
    EXPECT_TRUE(jobs().pending().contains(QStringLiteral("cal|uid 1&x")));
    log.actions(0).menu.first().run();
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    EXPECT_EQ(server.requests("/mission/calendar-undo").size(), 1);
    EXPECT_EQ(bodyOf(server.requests("/mission/calendar-undo").first()), (QJsonObject{{"uid", "uid 1&x"}}));
    held(FakeReply::ok("{}"));
    ASSERT_TRUE(waitUntil([&log] { return !log.isPending(0); }));
    // The notice is checked after the pending mark is gone, when the held answer has been handled.
    EXPECT_EQ(store().notice(), QStringLiteral("Removed from the calendar."));

    feed["ingestLog"] = QJsonArray{};
    reload();
    EXPECT_EQ(texts(log.rows().entries()), (QStringList{"# Ingest Log", "~ No ingest entries yet."}));
}
