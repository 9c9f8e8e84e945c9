/*
 * Pins what WidgetViewLayout::make derives from an Entry and a widget family, with no drawing
 * involved. Each test builds an entry from a list of dots, asks for a layout and compares its
 * texts, counts, rows and link. The small family is checked for count lines and a headline, the
 * larger ones for rows, a status and a sentence when there are none. The static helpers for
 * markers and ages are tested directly, with the current time passed in.
 */
#include "widget/WidgetViewLayout.h"

#include "widget/Entry.h"

#include <gtest/gtest.h>

namespace {

// Ids and titles count from 1, so the first dot becomes "studio/c1", "Chat 1". The slash in the id
// is deliberate material for the link tests, which expect it back as %2F. Usage is filled in every
// time, so a layout without it reflects the family unless a test resets the field.
Entry entryOf(QList<Dot> dots, bool online = true)
{
    Entry e;
    e.online = online;
    e.date = QDateTime(QDate(2027, 1, 15), QTime(9, 41), Qt::LocalTime);
    e.usage = QStringLiteral("Claude 5h 42% · wk 61%");
    int i = 0;
    for (Dot d : dots) {
        Chat c;
        c.id = QStringLiteral("studio/c%1").arg(++i);
        c.title = QStringLiteral("Chat %1").arg(i);
        c.dot = d;
        e.chats.append(c);
    }
    return e;
}

} // namespace

TEST(WidgetViewLayoutTest, SmallShowsCountsAndTheFirstChatThatWaits)
{
    const Entry quiet = entryOf({Dot::none, Dot::none});
    WidgetViewLayout l = WidgetViewLayout::make(quiet, WidgetFamily::small);
    // An assertion that stops the test, because the lines below index both entries.
    ASSERT_EQ(l.countLines.size(), 2);
    EXPECT_EQ(l.countLines[0].label, QStringLiteral("need Allow"));
    EXPECT_EQ(l.countLines[0].count, 0);
    EXPECT_FALSE(l.countLines[0].lit());
    EXPECT_EQ(l.countLines[1].label, QStringLiteral("open"));
    EXPECT_EQ(l.nothingWaiting, QStringLiteral("Nothing waiting"));
    EXPECT_FALSE(l.headline);
    EXPECT_EQ(l.link, QStringLiteral("tarnvales://screen/agents"));
    EXPECT_FALSE(l.status) << "no status text in the small family";

    // Offline with no rows still reads "Nothing waiting", never the larger families' sentence.
    l = WidgetViewLayout::make(entryOf({}, false), WidgetFamily::small);
    EXPECT_EQ(l.nothingWaiting, QStringLiteral("Nothing waiting"));
    EXPECT_FALSE(l.emptyMessage);
    EXPECT_FALSE(l.online);

    // The headline is the first row here even though the second is the one with Dot::allow, so
    // list order decides and not urgency. The "open" line reads 2 although a single row has
    // Dot::open: it is not a plain tally of that dot.
    l = WidgetViewLayout::make(entryOf({Dot::working, Dot::allow, Dot::open}), WidgetFamily::small);
    EXPECT_EQ(l.headline, QStringLiteral("Chat 1"));
    EXPECT_EQ(l.link, QStringLiteral("tarnvales://chat/studio%2Fc1"));
    EXPECT_EQ(l.countLines[0].count, 1);
    EXPECT_EQ(l.countLines[1].count, 2);
    EXPECT_TRUE(l.countLines[1].lit());
}

TEST(WidgetViewLayoutTest, LargerFamiliesListRowsUpToTheirLimit)
{
    struct Case
    {
        WidgetFamily family;
        int rows;
        int shown;
        bool usage;
        bool footer;
        bool notes;
        qreal spacing;
    };
    // Medium cuts 5 rows to 3 and large cuts 10 to 6. The extra large case stays under its limit,
    // so it shows that short lists are kept whole, not where the cut falls.
    const Case cases[] = {
        {WidgetFamily::medium, 5, 3, false, false, false, 4},
        {WidgetFamily::large, 10, 6, true, true, true, 7},
        {WidgetFamily::extraLarge, 2, 2, true, true, true, 7},
    };
    for (const Case& c : cases) {
        const WidgetViewLayout l = WidgetViewLayout::make(entryOf(QList<Dot>(c.rows, Dot::open)), c.family);
        EXPECT_EQ(l.rows.size(), c.shown) << toString(c.family).toStdString();
        EXPECT_EQ(l.usage.has_value(), c.usage);
        EXPECT_EQ(l.updated.has_value(), c.footer);
        EXPECT_EQ(l.notes, c.notes);
        EXPECT_EQ(l.rowSpacing, c.spacing);
        EXPECT_EQ(l.status, QStringLiteral("Home base online"));
        EXPECT_TRUE(l.countLines.isEmpty());
        EXPECT_EQ(l.link, QStringLiteral("tarnvales://screen/agents")) << "rows carry their own links";
    }
    const WidgetViewLayout large = WidgetViewLayout::make(entryOf({Dot::open}), WidgetFamily::large);
    EXPECT_TRUE(large.updated->startsWith(QStringLiteral("Updated ")));
}

TEST(WidgetViewLayoutTest, NoRowsSayWhyInTheLargerFamilies)
{
    for (WidgetFamily family : {WidgetFamily::medium, WidgetFamily::large}) {
        EXPECT_EQ(WidgetViewLayout::make(entryOf({}, true), family).emptyMessage,
                  QStringLiteral("No chats."));
        const WidgetViewLayout offline = WidgetViewLayout::make(entryOf({}, false), family);
        EXPECT_EQ(offline.emptyMessage, QStringLiteral("Can't reach the home base."));
        EXPECT_EQ(offline.status, QStringLiteral("Offline"));
    }
    // Usage needs both a family that shows it and an entry that has it; large shows it in the
    // table above, so here the entry alone makes it vanish.
    Entry noUsage = entryOf({Dot::open});
    noUsage.usage.reset();
    EXPECT_FALSE(WidgetViewLayout::make(noUsage, WidgetFamily::large).usage);
}

TEST(WidgetViewLayoutTest, MarkersAndAges)
{
    EXPECT_EQ(WidgetViewLayout::marker(Dot::allow), WidgetViewLayout::Marker::red);
    EXPECT_EQ(WidgetViewLayout::marker(Dot::working), WidgetViewLayout::Marker::ellipsis);
    EXPECT_EQ(WidgetViewLayout::marker(Dot::open), WidgetViewLayout::Marker::yellow);
    EXPECT_EQ(WidgetViewLayout::marker(Dot::none), WidgetViewLayout::Marker::green);
    // A fixed UTC instant keeps daylight saving out of the sums, so addDays(-1) is exactly 24
    // hours.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    EXPECT_EQ(WidgetViewLayout::age(now.addSecs(30), now), QStringLiteral("now"))
        << "a time ahead reads as now";
    EXPECT_EQ(WidgetViewLayout::age(now.addSecs(-59), now), QStringLiteral("now"));
    EXPECT_EQ(WidgetViewLayout::age(now.addSecs(-60 * 5), now), QStringLiteral("5 min"));
    // 10,870 seconds is three hours and 70 seconds; the remainder is dropped.
    EXPECT_EQ(WidgetViewLayout::age(now.addSecs(-3600 * 3 - 70), now), QStringLiteral("3 hr"));
    // Days take a plural, unlike "min" and "hr", so one and many are both checked.
    EXPECT_EQ(WidgetViewLayout::age(now.addDays(-1), now), QStringLiteral("1 day"));
    EXPECT_EQ(WidgetViewLayout::age(now.addDays(-12), now), QStringLiteral("12 days"));
}
