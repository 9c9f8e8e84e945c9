/*
 * Checks how the mission feed, search results and lists of rows are read from JSON: completely or
 * not at all. Most tests take the fixture feed, change a member through its dotted path, write it
 * out as bytes and decode it again, so that each failure points to a single change. Unknown
 * members are passed over, optional ones may be absent or null, and a wrong type or a missing
 * required member costs the whole result.
 */
#include "mission/Mission.h"

#include "platform/JsonPull.h"

#include "MissionFixtures.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace MissionFixtures;

namespace {

// Sets (or, with an undefined value, removes) the member at a dotted path; numbers index arrays.
QJsonValue edited(const QJsonValue& node, QStringList path, const QJsonValue& value)
{
    // The path must not be empty. It is passed by value, so each level takes its own key off and
    // hands the shorter rest down.
    const QString key = path.takeFirst();
    if (node.isArray()) {
        // Qt's JSON values are copies, so a changed child has to be stored back in its parent at
        // every level. For "email.0.photos" the row object is rebuilt, then the e-mail array, then
        // the feed.
        QJsonArray a = node.toArray();
        // The index must already exist in the array; nothing here makes it longer.
        const int i = key.toInt();
        if (path.isEmpty())
            a[i] = value;
        else
            a[i] = edited(a[i], path, value);
        return a;
    }
    QJsonObject o = node.toObject();
    if (path.isEmpty()) {
        if (value.isUndefined())
            o.remove(key);
        else
            o[key] = value;
    } else {
        // A parent that isn't there reads as an empty object and so is created on the way down.
        o[key] = edited(o[key], path, value);
    }
    return o;
}

// Starts from a fresh fixture feed unless it is given one; passing in the last result puts several
// edits together.
QJsonObject with(const QString& path, const QJsonValue& value, QJsonObject base = feed())
{
    return edited(base, path.split(u'.'), value).toObject();
}

// Undefined takes the member out, while Null leaves it there with the value null. The decoder can
// treat the two differently, so the cases need both.
const QJsonValue kRemoved = QJsonValue(QJsonValue::Undefined);

} // namespace

TEST(MissionTest, DecodesEveryPartOfAFeed)
{
    const std::optional<Mission> m = Mission::decode(bytes(feed()));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version, 3);
    EXPECT_EQ(m->at, 1'700'000'000'000.0);
    EXPECT_EQ(m->counts.textUnread, 5);
    ASSERT_EQ(m->today.ingest.rows.size(), 1);
    const Mission::IngestRow& scan = m->today.ingest.rows.first();
    EXPECT_EQ(scan.privateReason, QStringLiteral("an account number"));
    EXPECT_EQ(scan.proposed, QStringLiteral("Finance/Bank"));
    EXPECT_FALSE(scan.home);
    ASSERT_EQ(m->today.next.size(), 2);
    EXPECT_TRUE(m->today.next[0].todo);
    // The two next rows cover both forms: the first has a to-do, the second is discreet and has
    // none.
    EXPECT_TRUE(m->today.next[1].discreet);
    EXPECT_FALSE(m->today.next[1].todo);
    ASSERT_EQ(m->email.size(), 1);
    EXPECT_EQ(m->email[0].buttons.size(), 2);
    EXPECT_TRUE(m->email[0].buttons[1].billed);
    EXPECT_FALSE(m->email[0].photos);
    EXPECT_FALSE(m->email[0].open);
    EXPECT_EQ(m->textDrift, QStringLiteral("drift main"));
    EXPECT_EQ(m->projects.cards.first().todos.first().line, 4);
    EXPECT_EQ(m->archives.first().line, 9);
    EXPECT_FALSE(m->archives.first().canRestore());
    EXPECT_EQ(m->ingestLog.first().undo, QStringLiteral("uid-1"));
    EXPECT_EQ(m->freshness.messages, 1'700'000'001'000.0);
    // One stamp is set and one is absent in the same object, which shows that each is optional by
    // itself.
    EXPECT_FALSE(m->freshness.calendar);
}

TEST(MissionTest, EmptyListsAndAbsentOptionalsDecode)
{
    QJsonObject empty = feed();
    for (const char* list : {"email", "messages", "mocs", "skills", "archives", "ingestLog"})
        empty[QLatin1StringView(list)] = QJsonArray();
    empty = with("today",
                 QJsonObject{{"calendar", QJsonArray()},
                             {"due", QJsonArray()},
                             {"ingest", QJsonObject{{"total", 0}, {"rows", QJsonArray()}}},
                             {"next", QJsonArray()}},
                 empty);
    // The freshness object may be empty but must be there: the next test rejects a feed without
    // it.
    empty = with("freshness", QJsonObject(), empty);
    empty = with("textDrift", kRemoved, empty);
    const std::optional<Mission> m = Mission::decode(bytes(empty));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->email.isEmpty());
    EXPECT_EQ(m->today.ingest.total, 0);
    EXPECT_FALSE(m->textDrift);
    EXPECT_FALSE(m->freshness.email);
}

// One failure anywhere rejects the whole feed; absent and null optionals read as none.
TEST(MissionTest, DecodesStrictlyAndWholly)
{
    // Each case changes one member of a good feed. Whole-number fields take 1.0 but not 2.5,
    // whereas "at" is a double and keeps its fraction. A single bad element, such as the "2" in
    // [1, "2"], rejects the entire feed.
    const struct
    {
        const char* path;
        QJsonValue value;
        bool readable;
    } cases[] = {
        {"freshness", kRemoved, false},
        {"freshness", QJsonValue::Null, false},
        {"freshness.email", QJsonValue::Null, true},
        {"freshness.email", "yesterday", false},
        {"email.0.buttons", kRemoved, false},
        {"email.0.buttons", QJsonArray(), true},
        {"email.0.photos", QJsonValue::Null, true},
        {"email.0.photos", QJsonArray{1, 2}, true},
        {"email.0.photos", QJsonArray{1, "2"}, false},
        {"email.0.photos", QJsonArray{1.5}, false},
        {"email.0.open", QJsonObject{{"label", "Open"}, {"url", "https://mail.example"}}, true},
        {"email.0.open", QJsonObject{{"label", "Open"}}, false},
        {"email.0.buttons.0.billed", kRemoved, false},
        {"messages.0.id", QJsonValue::Null, false},
        {"textDrift", QJsonValue::Null, true},
        {"textDrift", 3, false},
        {"today.next.1.discreet", kRemoved, false},
        {"today.next.0.todo", QJsonValue::Null, true},
        {"today.next.0.todo.line", "4", false},
        {"today.ingest.rows.0.private", 7, false},
        {"today.ingest.total", 2.5, false},
        {"at", 1'700'000'000'123.5, true},
        {"at", 17, true},
        {"at", "1700000000000", false},
        {"version", 1.0, true},
        {"counts.emailRows", kRemoved, false},
        {"calendar.synced", QJsonValue::Null, false},
        {"archives.0.path", 4, false},
        {"ingestLog.0.undo", QJsonValue::Null, true},
        {"projects.cards.0.drift", "no", false},
        {"mocs.0", "Garden", false},
        {"skills", QJsonObject(), false},
        {"whatever", QJsonObject{{"nested", true}}, true},
        {"email.0.extra", QJsonArray{1}, true},
    };
    for (const auto& c : cases) {
        // The path is printed with a failure, since the line number is the same for every case; an
        // EXPECT lets the remaining cases run.
        EXPECT_EQ(Mission::decode(bytes(with(QLatin1StringView(c.path), c.value))).has_value(), c.readable)
            << c.path;
    }
    // Text that isn't JSON fails, and so does valid JSON whose outermost value is not an object.
    EXPECT_FALSE(Mission::decode("not json"));
    EXPECT_FALSE(Mission::decode("[]"));
}

TEST(MissionTest, ThePrivateReasonIsReadFromItsWireNameOnly)
{
    QJsonObject f = with("today.ingest.rows.0.private", kRemoved);
    // The text is moved to the name of the C++ field. To the decoder that is an unknown member, so
    // the feed still decodes and the reason stays empty.
    f = with("today.ingest.rows.0.privateReason", "passport", f);
    const std::optional<Mission> m = Mission::decode(bytes(f));
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->today.ingest.rows.first().privateReason);
}

TEST(MissionTest, ChipsShareAnIdentityButEqualOnlyWhole)
{
    const Mission::Chip a{QStringLiteral("archive"), QStringLiteral("brain-email-archive"),
                          QStringLiteral("gm:1"), false};
    Mission::Chip b = a;
    b.label = QStringLiteral("Archive it");
    // The identity joins the second and third values with a bar. The label isn't part of it, so a
    // new label keeps the identity but makes the chips unequal.
    EXPECT_EQ(a.identity(), QStringLiteral("brain-email-archive|gm:1"));
    EXPECT_EQ(a.identity(), b.identity());
    EXPECT_NE(a, b);
    EXPECT_TRUE(replyScripts().contains(QStringLiteral("brain-draft-reply")));
    EXPECT_FALSE(replyScripts().contains(QStringLiteral("brain-imessage")));
}

TEST(MissionTest, SearchResultsAndRowListsDecodeWhole)
{
    const std::optional<Mission::SearchResult> r = Mission::SearchResult::decode(
        R"({"query":"roof","hits":[{"path":"a.md","title":"Roof","score":0.5,"why":"title","excerpt":"x"}]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->hits.first().score, 0.5);
    EXPECT_FALSE(r->note);
    // The hit has no score, why or excerpt, and that one incomplete hit rejects the whole result.
    EXPECT_FALSE(
        Mission::SearchResult::decode(R"({"query":"roof","hits":[{"path":"a.md","title":"Roof"}]})"));
    EXPECT_FALSE(Mission::SearchResult::decode(R"({"query":"roof","hits":[],"note":1})"));

    const QByteArray rows = Json::compact(QJsonArray{row("1", QJsonArray())});
    JsonPull good(rows);
    EXPECT_EQ(Mission::readRows(good)->size(), 1);
    // The first row is good and the second has only an id. No rows come back, not even the good
    // one, and the reader is left in its failed state for the caller to see.
    const QByteArray bad = Json::compact(QJsonArray{row("1", QJsonArray()), QJsonObject{{"id", "2"}}});
    JsonPull broken(bad);
    EXPECT_FALSE(Mission::readRows(broken));
    EXPECT_FALSE(broken.ok());
}
