/*
 * Pins down how Snap::decode treats a JSON document: strict about types, lenient about what is
 * there. Unknown keys are skipped, and missing or null ones leave their field absent. A known key
 * with the wrong type, at any depth, makes the whole result nullopt, so callers never get half a
 * snapshot.
 */
#include "widget/Snap.h"

#include <gtest/gtest.h>

TEST(SnapTest, ReadsTheListedPartsAndIgnoresTheRest)
{
    // Mixes known parts with keys that are not read, such as counts, buttons and an event's id, so
    // skipping them is tested at the top level and inside lists.
    const std::optional<Snap> snap = Snap::decode(R"({
        "at": 1800000000000.5, "counts": {"mail": 3}, "buttons": [1, 2],
        "today": {"calendar": [{"time": "9:00a", "title": "Dentist", "location": null, "id": 7}],
                  "due": [{"text": "Renew passport", "due": "2027-01-14", "file": "Admin.md", "overdue": true}],
                  "ingest": {"total": 4, "rows": [{"name": "scan.pdf", "private": ""}]},
                  "next": [{"name": "P", "discreet": false, "todo": {"text": "Call"}}]},
        "email": [{"title": "Hi", "when": "9:41", "text": "Body", "from": "x"}],
        "calendar": {"upcoming": [{"day": "2027-01-15", "events": []}]},
        "projects": {"cards": [{"name": "Garden", "drift": true, "todos": [{"text": "Dig"}]}]},
        "mocs": [{"label": "Health"}], "skills": [{"name": "Scan", "text": "files scans"}],
        "archives": [{"done": "2027-01-15", "glyph": "✓", "text": "Paid", "file": "a.md"}],
        "ingestLog": [{"when": "2027-01-15 09:40", "who": "agent", "what": "Filed"}]})");
    // The lines below dereference snap and its parts directly, so a failed decode has to end the
    // test here.
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->at, 1800000000000.5);
    ASSERT_TRUE(snap->today);
    EXPECT_EQ(snap->today->calendar->first().title, QStringLiteral("Dentist"));
    EXPECT_FALSE(snap->today->calendar->first().location) << "null leaves the field absent";
    EXPECT_EQ(snap->today->due->first().overdue, true);
    EXPECT_EQ(snap->today->ingest->total, 4);
    // The key is private in the JSON and privateReason in the struct. Its empty string is kept as
    // an empty value.
    EXPECT_EQ(snap->today->ingest->rows->first().privateReason, QString());
    EXPECT_EQ(snap->today->next->first().todo->text, QStringLiteral("Call"));
    EXPECT_EQ(snap->email->first().text, QStringLiteral("Body"));
    // The document has no messages key, so the part is absent. The events list two lines down is
    // different: present, but empty.
    EXPECT_FALSE(snap->messages);
    EXPECT_TRUE(snap->calendar->upcoming->first().events->isEmpty());
    EXPECT_EQ(snap->projects->cards->first().todos->first().text, QStringLiteral("Dig"));
    EXPECT_FALSE(snap->areas);
    EXPECT_EQ(snap->archives->first().glyph, QStringLiteral("✓"));
    EXPECT_EQ(snap->ingestLog->first().who, QStringLiteral("agent"));

    const std::optional<Snap> empty = Snap::decode("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->today);
    EXPECT_FALSE(empty->at);
}

TEST(SnapTest, OneWrongTypeAnywhereRejectsTheDocument)
{
    // Each document has one flaw, often beside valid data: an email with a good first row and a
    // numeric title in the second is refused whole. A total of 2.5 fails because it must be an
    // integer, though "at" may have a fraction. The last two fail as a whole: an array at the top
    // and text that ends too early.
    const char* const bad[] = {
        R"({"today": {"ingest": {"rows": [{"name": "a"}, {"private": true}]}}})",
        R"({"email": [{"title": "ok"}, {"title": 7}]})",
        R"({"today": {"ingest": {"total": 2.5}}})",
        R"({"projects": {"cards": {"name": "not a list"}}})",
        R"({"calendar": {"upcoming": [{"day": "x", "events": [{"time": 9}]}]}})",
        R"({"today": {"due": [{"overdue": "yes"}]}})",
        R"({"today": {"next": [{"todo": ["x"]}]}})",
        R"({"mocs": ["Health"]})",
        R"({"at": "now"})",
        R"([])",
        R"({"email": [{"title": "truncated")",
    };
    for (const char* json : bad)
        EXPECT_FALSE(Snap::decode(json)) << json;
}
