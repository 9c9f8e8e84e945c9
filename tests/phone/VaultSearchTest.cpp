/*
 * Fills the layout folders with notes of known age and checks which ones a query finds and in what
 * order. A search matches words against titles, takes the newest matches, has missing ones
 * downloaded within the running budget, and then drops those that are private or can't be read.
 * The hit list is short, so the tests pay attention to which notes fill it and how many downloads
 * it costs.
 */
#include "phone/VaultSearch.h"

#include "VaultText.h"

#include "VaultFixture.h"
#include "phone/VaultLayout.h"

using namespace std::chrono_literals;

namespace {

// Left unsorted, because the order of the hits is part of what is tested.
QStringList titles(const QList<Mission::SearchHit>& hits)
{
    QStringList out;
    for (const Mission::SearchHit& h : hits)
        out.append(h.title);
    return out;
}

} // namespace

// Adds notes with a set age to the vault fixture, since results are ordered by modification time
// and files written in one test would otherwise be almost equally old.
class VaultSearchTest : public VaultFixture
{
protected:
    // A note modified minutesAgo before the clock's now.
    QString note(const QString& rel, const QString& text, int minutesAgo)
    {
        const QString path = write(rel, text);
        QFile file(path);
        // setFileTime() needs an open file, and WriteOnly alone would empty the note just written.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo),
                                     QFileDevice::FileModificationTime));
        return path;
    }
    // Starts with the default folder names; a test may change it before it searches.
    VaultLayout layout;
};

// Every word of the query must occur in the title, be it inside a longer word: "Explanation of
// alphabets" holds both "plan" and "alpha". It comes first because it is 2 minutes old and the
// other hit 3.
TEST_F(VaultSearchTest, WordsMatchTitlesInAnyOrderAndCase)
{
    note(q("1 Projects/Alpha plan review.md"), q("---\nsummary: The **lead**\n---\n# Title\nBody text."), 3);
    note(q("3 Resources/Explanation of alphabets.md"), q("About letters."), 2);
    note(q("1 Projects/Alpha.md"), q("No."), 1);
    note(q("Plan alpha at the top.md"), q("Outside every layout folder."), 0);

    const QList<Mission::SearchHit> hits = VaultSearch::search(vault, layout, q("  Plan \tALPHA "));
    EXPECT_EQ(titles(hits), (QStringList{q("Explanation of alphabets"), q("Alpha plan review")}));
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[1], (Mission::SearchHit{q("1 Projects/Alpha plan review.md"), q("Alpha plan review"), 1.0,
                                           q("title"), q("The lead \u00B7 Body text.")}));
    // A query of nothing but blanks has no words; it finds nothing rather than everything.
    EXPECT_TRUE(VaultSearch::search(vault, layout, q(" \t ")).isEmpty());
    EXPECT_TRUE(VaultSearch::search(vault, layout, q("zebra")).isEmpty());
}

// Skipped notes don't use up places. Logs 2 and 5 are private and 4 is not UTF-8, so the five hits
// reach down to Log 8, and Log 9 is one too many.
TEST_F(VaultSearchTest, FiveNewestThatAreNeitherPrivateNorUnreadable)
{
    note(q("2 Areas/Log 1.md"), q("one"), 1);
    note(q("2 Areas/Log 2.md"), q("---\ntags: [work, private]\n---\nsecret"), 2);
    note(q("2 Areas/Log 3.md"), q("three"), 3);
    write(q("2 Areas/Log 4.md"), QByteArray("not utf-8 \xff"));
    note(q("2 Areas/Log 5.md"), q("five #private"), 5);
    note(q("2 Areas/Log 6.md"), q("six"), 6);
    note(q("2 Areas/Log 7.md"), q("---\ntags:\n  - private\n---\nkept: the item is on its own line"), 7);
    note(q("2 Areas/Log 8.md"), q("eight"), 8);
    note(q("2 Areas/Log 9.md"), q("nine"), 9);
    note(q("System/Email.md"), q("log"), 0);
    // Puts "System" among the searched folders, so that "Email" is missing for being a system note
    // and not for lying outside the layout.
    layout.zettelkasten = q("System");

    EXPECT_EQ(titles(VaultSearch::search(vault, layout, q("log"))),
              (QStringList{q("Log 1"), q("Log 3"), q("Log 6"), q("Log 7"), q("Log 8")}));
    EXPECT_TRUE(VaultSearch::search(vault, layout, q("email")).isEmpty()) << "a system note is never a hit";
}

TEST_F(VaultSearchTest, OnlyTheTwelveNewestMatchesAreBroughtDown)
{
    QDir().mkpath(vault + q("/0 Ingest"));
    for (int i = 0; i < 14; ++i) {
        const QString path = vault + q("/0 Ingest/Idea %1.md").arg(i, 2, 10, QLatin1Char('0'));
        FakeCloudFiles::evict(path);
        cloud.arriveAfter(path, 400ms, "idea");
    }
    VaultState::startBudget(6s);
    EXPECT_EQ(VaultSearch::search(vault, layout, q("idea")).size(), 5);
    // Of 14 matches 12 are requested, more than the five hits returned, which leaves room for
    // notes that turn out private or unreadable.
    EXPECT_EQ(cloud.requests().size(), 12);
    // The downloads share one wait of two 0.2 s polls instead of waiting one after another.
    EXPECT_EQ(waited, 400ms);
}
