/*
 * Checks how a screen entry is laid out in widgets of different sizes. ScreenWidgetLayout::fit
 * picks the rows and group headings that go into a given height and counts the lines left over,
 * and ScreenWidgetLayout::make decides which header parts a family shows. The height cases sit on
 * both sides of a limit, so a changed row height or tail shows up as a failed case.
 */
#include "widget/ScreenWidgetLayout.h"

#include "core/WireTime.h"
#include "FixedZone.h"

#include <gtest/gtest.h>

namespace {

Line lineOf(const QString& title, std::optional<QString> group = std::nullopt,
            std::optional<QString> detail = std::nullopt)
{
    Line l;
    l.title = title;
    l.group = std::move(group);
    l.detail = std::move(detail);
    return l;
}

// The items as "#heading" and line titles.
QStringList shape(const ScreenWidgetLayout::Fit& fit)
{
    QStringList out;
    for (const ScreenWidgetLayout::Item& item : fit.items)
        out.append(item.heading ? QStringLiteral("#") + *item.heading : item.line->title);
    return out;
}

} // namespace

TEST(ScreenWidgetLayoutTest, RowsFitTheHeightWithRoomForTheTail)
{
    const QList<Line> three{lineOf("a"), lineOf("b"), lineOf("c")};
    const struct
    {
        WidgetFamily family;
        QList<Line> lines;
        // A medium row takes 21, so three need exactly 63. Once something is left out the tail
        // needs 16: one row and the tail fit in 21 + 16 = 37, but not in 36. A large row takes 24,
        // or 40 with a detail. A heading takes 20 at the top of the list and 26 further down.
        qreal height;
        // A heading is not shown without a row under it: at height 40 the heading of 20 would fit,
        // but the row after it would not, so the list stays empty.
        QStringList shown;
        // Counts the lines left out, never headings. It can be the whole list, as with three rows
        // in 36.
        int more;
    } cases[] = {
        {WidgetFamily::medium, {lineOf("tall")}, 20, {}, 1},
        {WidgetFamily::medium, three, 63, {"a", "b", "c"}, 0},
        {WidgetFamily::medium, three, 62, {"a", "b"}, 1},
        {WidgetFamily::medium, three, 37, {"a"}, 2},
        {WidgetFamily::medium, three, 36, {}, 3},
        {WidgetFamily::large, three, 72, {"a", "b", "c"}, 0},
        {WidgetFamily::large, three, 71, {"a", "b"}, 1},
        // Details show and count beyond the medium family only, and only when not empty.
        {WidgetFamily::medium, {lineOf("a", {}, "d"), lineOf("b", {}, "d")}, 42, {"a", "b"}, 0},
        {WidgetFamily::large, {lineOf("a", {}, "d"), lineOf("b", {}, "d")}, 79, {"a"}, 1},
        {WidgetFamily::large, {lineOf("a", {}, "d"), lineOf("b", {}, "d")}, 80, {"a", "b"}, 0},
        {WidgetFamily::large, {lineOf("a", {}, ""), lineOf("b")}, 48, {"a", "b"}, 0},
        // Headings: a group coming back after an ungrouped line needs none; after another group it does.
        {WidgetFamily::medium,
         {lineOf("1", "A"), lineOf("2"), lineOf("3", "A")},
         500,
         {"#A", "1", "2", "3"},
         0},
        {WidgetFamily::medium,
         {lineOf("1", "A"), lineOf("2", "B"), lineOf("3", "A")},
         500,
         {"#A", "1", "#B", "2", "#A", "3"},
         0},
        // A heading opening the list has no space above it: 20 + 21 fits in 41.
        {WidgetFamily::medium, {lineOf("1", "A")}, 41, {"#A", "1"}, 0},
        {WidgetFamily::medium, {lineOf("1", "A")}, 40, {}, 1},
        {WidgetFamily::large, {lineOf("1"), lineOf("2", "B")}, 24 + 26 + 24, {"1", "#B", "2"}, 0},
    };
    // The cases have no names, so their index tells which one failed.
    int i = 0;
    for (const auto& c : cases) {
        const ScreenWidgetLayout::Fit fit = ScreenWidgetLayout::fit(c.lines, c.family, c.height);
        EXPECT_EQ(shape(fit), c.shown) << "case " << i;
        EXPECT_EQ(fit.more, c.more) << "case " << i;
        ++i;
    }
    const ScreenWidgetLayout::Fit headed =
        ScreenWidgetLayout::fit({lineOf("1", "A"), lineOf("2", "B")}, WidgetFamily::medium, 500);
    EXPECT_TRUE(headed.items[0].first);
    EXPECT_FALSE(headed.items[2].first);
}

TEST(ScreenWidgetLayoutTest, HeaderPartsPerFamily)
{
    // Must come before the local time below is made and formatted. Its US English locale is also
    // what gives "9:05 AM".
    FixedZone zone;
    ScreenEntry e;
    e.screen = Screen::ingestLog;
    e.count = 4;
    e.countLabel = QStringLiteral("entries");
    e.online = false;
    e.stale = QDateTime(QDate(2027, 1, 15), QTime(9, 5), Qt::LocalTime);
    e.stack = StackNav{Screen::today, Screen::vault, 2, 5};
    e.lines = {lineOf("x")};

    const ScreenWidgetLayout medium = ScreenWidgetLayout::make(e, WidgetFamily::medium);
    EXPECT_EQ(medium.title, QStringLiteral("INGEST LOG"));
    EXPECT_EQ(medium.headerCount, QStringLiteral("4 entries"));
    EXPECT_EQ(medium.staleMark, QStringLiteral("9:05 AM"));
    EXPECT_EQ(medium.position, QStringLiteral("2/5"));
    EXPECT_EQ(medium.link, QStringLiteral("tarnvales://screen/ingestLog"));
    EXPECT_FALSE(medium.empty);

    // The small family keeps both arrows but shows no position, count text or stale mark.
    const ScreenWidgetLayout small = ScreenWidgetLayout::make(e, WidgetFamily::small);
    EXPECT_TRUE(small.stack);
    EXPECT_FALSE(small.position);
    EXPECT_FALSE(small.headerCount);
    EXPECT_FALSE(small.staleMark);
    EXPECT_EQ(small.bigNumber, QStringLiteral("4"));
    EXPECT_EQ(small.firstLine->title, QStringLiteral("x"));
    // The first line gets two text lines beside the big number, and three when there is no number
    // to make room for.
    EXPECT_EQ(small.firstLineMaxLines, 2);

    // The same entry is now stripped of its optional parts. The distant past stands for an unknown
    // age, so the mark reads "Offline" instead of a time of day.
    e.stale = WireTime::distantPast();
    e.count.reset();
    e.stack.reset();
    e.lines.clear();
    e.empty = QStringLiteral("The log is empty.");
    EXPECT_EQ(ScreenWidgetLayout::make(e, WidgetFamily::large).staleMark, QStringLiteral("Offline"));
    EXPECT_FALSE(ScreenWidgetLayout::make(e, WidgetFamily::large).position);
    EXPECT_FALSE(ScreenWidgetLayout::make(e, WidgetFamily::large).headerCount);
    EXPECT_EQ(ScreenWidgetLayout::make(e, WidgetFamily::large).empty, QStringLiteral("The log is empty."));
    const ScreenWidgetLayout noCount = ScreenWidgetLayout::make(e, WidgetFamily::small);
    EXPECT_FALSE(noCount.bigNumber);
    EXPECT_EQ(noCount.firstLineMaxLines, 3);
    // The empty text reaches the small family too, although that drops the other header texts.
    EXPECT_EQ(noCount.empty, QStringLiteral("The log is empty."));
}
