/*
 * Feeds short Markdown strings to the text helpers and compares the results exactly, blanks
 * included. One group strips markup from a line or a task; another splits a note into front matter
 * fields and body, and the tag, privacy and summary checks build on notes of that shape. The
 * helpers are called with strings alone, so no vault, clock or fixture is needed, and the tests
 * can run in any order.
 */
#include "phone/VaultMarkdown.h"

#include "VaultText.h"

#include <gtest/gtest.h>

namespace {

// One row of a table test; both strings are UTF-8 and go through q() before use.
struct Case
{
    const char* input;
    const char* expected;
};

} // namespace

// Emphasis marks go when they stand at the edge of a word, next to a bracket or a dash too, but
// "2*3*4" keeps its stars. An image vanishes with its alt text and leaves the blanks on both
// sides, hence two blanks in "pic  here". A backslash escape yields the bare character, and
// underscores, '#' and '-' inside a line stay.
TEST(VaultMarkdown, PlainTextRemovesMarkup)
{
    const Case cases[] = {
        {"see [[Target|the alias]]", "see the alias"},
        {"see [[Target]]", "see Target"},
        {"a [label](https://x.example/y) b", "a label b"},
        {"pic ![alt](img.png) here", "pic  here"},
        {"**bold** and *italic*", "bold and italic"},
        {"2*3*4 stays", "2*3*4 stays"},
        {"(*aside*) \u2014*dash*", "(aside) \u2014dash"},
        {"`code` <b>tag</b>", "code tag"},
        {"\\#not a tag \\[x\\] \\_", "#not a tag [x] _"},
        {"  _under_ # heading - item  \n", "_under_ # heading - item"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VaultMarkdown::plainText(q(c.input)), q(c.expected)) << c.input;
}

// The calendar sign and its date go, with or without a blank between them, while a check mark with
// a date stays. A note in brackets goes for "source:" and "archive:" but not for "sources:", and
// it may hold brackets of its own, as "Bills (2026)" does. What remains is stripped of markup and
// trimmed.
TEST(VaultMarkdown, TaskTextDropsCommentsDatesAndSourceNote)
{
    const Case cases[] = {
        {"Pay rent \U0001F4C5 2026-03-10 %%note%% (source: [[Bills (2026)]] from mail)", "Pay rent"},
        {"Pay rent \U0001F4C52026-03-10 and \U0001F4C5 2026-04-01", "Pay rent and"},
        {"Call Bo (archive: old)  ", "Call Bo"},
        {"Keep (sources: x) \u2705 2026-03-01", "Keep (sources: x) \u2705 2026-03-01"},
        {"**Ship** it [[Plan|plan]]", "Ship it plan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VaultMarkdown::taskText(q(c.input)), q(c.expected)) << c.input;
}

// Outer blanks go first, then one pair of equal quotes. A lone quote is no pair and stays, as do
// two different ones; an empty pair gives an empty string.
TEST(VaultMarkdown, Unquote)
{
    const Case cases[] = {
        {"  \"quoted\" ", "quoted"}, {"'single'", "single"}, {"\"", "\""},
        {"\"mixed'", "\"mixed'"},    {"\"\"", ""},           {"\tplain\t", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VaultMarkdown::unquote(q(c.input)), q(c.expected)) << c.input;
}

TEST(VaultMarkdown, FrontMatterFieldsAndBody)
{
    // Covers the accepted forms of a value: on the key's line, as an indented list and in square
    // brackets. "- margin" is not indented and so belongs to no key, and blank or empty-quoted
    // items of the bracket list are dropped.
    const VaultFrontMatter fm = VaultMarkdown::frontMatter(
        q("---\nphase: Build \"it\"\ntags:\n  - work\n  - \"home\"\n- margin\nlist: [a, 'b', , \"\" ,]\n"
          "empty:\nnested:\n  inner: 1\nphase: Last\n---\nBody line\n"));
    // A repeated key replaces the earlier value instead of adding to it.
    EXPECT_EQ(fm.fields.value(q("phase")), QStringList{q("Last")});
    EXPECT_EQ(fm.fields.value(q("tags")), (QStringList{q("work"), q("home")}));
    EXPECT_EQ(fm.fields.value(q("list")), (QStringList{q("a"), q("b")}));
    // A key without a value is present with an empty list, which tags() tells apart from a key
    // that is absent.
    EXPECT_TRUE(fm.fields.contains(q("empty")));
    EXPECT_TRUE(fm.fields.value(q("empty")).isEmpty());
    EXPECT_TRUE(fm.fields.value(q("nested")).isEmpty()) << "the lines of a nested map are ignored";
    EXPECT_FALSE(fm.fields.contains(q("inner")));
    EXPECT_EQ(fm.body, q("Body line\n"));
}

TEST(VaultMarkdown, FrontMatterEdges)
{
    // The closing marker must follow at least one line.
    VaultFrontMatter fm = VaultMarkdown::frontMatter(q("---\n---\nkey: v\n"));
    EXPECT_TRUE(fm.fields.isEmpty());
    // Without valid front matter the whole text is the body, markers included, so nothing of the
    // note is lost.
    EXPECT_EQ(fm.body, q("---\n---\nkey: v\n"));
    // Closing marker at the very end: fields read, body empty.
    fm = VaultMarkdown::frontMatter(q("---\nkey: v\n---"));
    EXPECT_EQ(fm.fields.value(q("key")), QStringList{q("v")});
    // Qt treats a null and an empty QString as equal, so this accepts either.
    EXPECT_EQ(fm.body, QString());
    // No opening marker, or none closing.
    EXPECT_TRUE(VaultMarkdown::frontMatter(q("key: v\n---\n")).fields.isEmpty());
    EXPECT_TRUE(VaultMarkdown::frontMatter(q("---\nkey: v\n")).fields.isEmpty());
    // Windows line breaks: the same fields, values without "\r".
    fm = VaultMarkdown::frontMatter(q("---\r\nphase: One\r\ntags:\r\n  - a\r\n---\r\nBody\r\n"));
    EXPECT_EQ(fm.fields.value(q("phase")), QStringList{q("One")});
    EXPECT_EQ(fm.fields.value(q("tags")), QStringList{q("a")});
    // The body keeps its Windows line break; only the field values lose theirs.
    EXPECT_EQ(fm.body, q("Body\r\n"));
}

TEST(VaultMarkdown, Tags)
{
    const VaultFrontMatter fm = VaultMarkdown::frontMatter(
        q("---\ntags: [Work, \"#Deep dive\"]\n---\nText #Home/Garden and #2024 a#b\n#top"));
    // Front matter tags come first, then those of the body in text order, all in lower case.
    // "#Deep dive" loses its '#' and splits at the blank into two tags. "#2024" is no tag, and
    // neither is "a#b", where the '#' follows a letter.
    EXPECT_EQ(VaultMarkdown::tags(fm.fields, fm.body),
              (QStringList{q("work"), q("deep"), q("dive"), q("home/garden"), q("top")}));
    // "tag" only when "tags" is absent; duplicates stay.
    QMap<QString, QStringList> fields{{q("tag"), {q("x, x")}}};
    EXPECT_EQ(VaultMarkdown::tags(fields, {}), (QStringList{q("x"), q("x")}));
    // Being present is enough: an empty "tags" still hides "tag".
    fields.insert(q("tags"), {});
    EXPECT_TRUE(VaultMarkdown::tags(fields, {}).isEmpty());
}

// Works on raw text near the start of a note: behind 420 other characters "#private" no longer
// counts. After "tags:" the word must follow on the same line, where a longer word such as
// "privateer" counts too, and "\r" ends the line. "mytags:" is a different key.
TEST(VaultMarkdown, IsPrivate)
{
    const QString filler(420, QLatin1Char('a'));
    const struct
    {
        QString text;
        bool isPrivate;
    } cases[] = {
        {q("---\ntags: [work, private]\n---\n"), true},
        {q("---\ntags:\n  - private\n---\n"), false},
        {q("---\ntags:\n  - private\n---\n#private"), true},
        {q("Hello #Private there"), true},
        {q("x tags: privateer"), true},
        {q("mytags: private"), false},
        {filler + q(" #private"), false},
        {q("tags:\r private"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultMarkdown::isPrivate(c.text), c.isPrivate) << qPrintable(c.text.left(60));
}

// The summary field comes first, then a middle dot and the body lines joined by blanks. Headings,
// HTML comments, "Source:" lines and lines of arrows are left out, and a quote loses its '>'. The
// last input is two flags, a blank and a third flag; a flag is two code points, or four UTF-16
// units, so a limit of 2 keeps two whole flags.
TEST(VaultMarkdown, Summary)
{
    EXPECT_EQ(
        VaultMarkdown::summary(q("---\nsummary: A **short** lead\n---\n# Heading\nFirst [[Note|alias]] "
                                 "line.\n<!-- hidden -->\nSource: mail\n\u2190 prev | next \u2192\n> quote"),
                               240),
        q("A short lead \u00B7 First alias line. quote"));
    // With a heading as the whole body nothing follows the dot, but the separator stays with its
    // trailing blank.
    EXPECT_EQ(VaultMarkdown::summary(q("---\nsummary: Lead\n---\n# Only heading"), 240), q("Lead \u00B7 "));
    // The cut always drops what follows the last space, even after a whole word.
    EXPECT_EQ(VaultMarkdown::summary(q("one two three"), 7), q("one\u2026"));
    // Exactly 13 characters fit a limit of 13, so nothing is cut and no ellipsis is added.
    EXPECT_EQ(VaultMarkdown::summary(q("one two three"), 13), q("one two three"));
    // Without a space to go back to, the cut falls at the limit itself.
    EXPECT_EQ(VaultMarkdown::summary(q("abcdefgh"), 4), q("abcd\u2026"));
    // Characters, not code units: four flags are four characters.
    EXPECT_EQ(VaultMarkdown::summary(q("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA \U0001F1EE\U0001F1F9"), 2),
              q("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\u2026"));
}
