/*
 * Checks the helpers that turn the date and time texts of a snapshot into labels and moments.
 * dayLabel shortens a leading ISO date and passes other text through; eventTime reads a loosely
 * written clock time as a moment on the current local day. Results depend on the zone and the
 * clock, which the fixture fixes and some tests move.
 */
#include "widget/WidgetDates.h"

#include "support/ManualScheduler.h"
#include "FixedZone.h"

#include <gtest/gtest.h>

namespace {

class WidgetDatesTest : public ::testing::Test
{
protected:
    // Noon on 15 January 2027 in Berlin.
    void SetUp() override { m_clock->setNow(QDateTime(QDate(2027, 1, 15), QTime(12, 0), Qt::LocalTime)); }

    // Gives the local time as text, or "none" if nothing could be read, so the table can hold
    // plain strings. It also checks that the moment falls on the clock's current day.
    QString timeOf(const QString& text)
    {
        const std::optional<QDateTime> at = eventTime(text);
        if (!at)
            return QStringLiteral("none");
        EXPECT_EQ(at->toLocalTime().date(), m_clock->now().toLocalTime().date()) << text.toStdString();
        return at->toLocalTime().time().toString(QStringLiteral("HH:mm:ss"));
    }

    FixedZone m_zone;
    ScopedManualScheduler m_clock;
};

} // namespace

TEST_F(WidgetDatesTest, DayLabelsReadTheLeadingDateOnly)
{
    EXPECT_EQ(dayLabel(QStringLiteral("2027-01-05")), QStringLiteral("Jan 5"));
    EXPECT_EQ(dayLabel(QStringLiteral("2026-12-14 09:40")), QStringLiteral("Dec 14"));
    EXPECT_EQ(dayLabel(QStringLiteral("2026-12-14T09:40:00Z")), QStringLiteral("Dec 14"));
    // Text must start with a complete and real date: missing zeros, 30 February and a broken last
    // digit all come back unchanged.
    for (const char* unchanged : {"Tomorrow", "14/12/2026", "2026-1-5", "2026-02-30", "", "2026-12-1x more"})
        EXPECT_EQ(dayLabel(QString::fromLatin1(unchanged)), QString::fromLatin1(unchanged)) << unchanged;
}

TEST_F(WidgetDatesTest, EventTimesReadTwelveHourClocks)
{
    // A range gives its start, with the marker at its end applied to it: "9:00-10:00pm" is 21:00.
    // Without an "a" in the text the hour is taken as afternoon, so "10:00–11:00" gives 22:00,
    // while the "a" of "at 10" makes it 10:00. Hours outside 1 to 12 and minute 60 are refused,
    // but unreadable minutes count as zero.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"9:00a", "09:00:00"},
        {"9:30am", "09:30:00"},
        {"3pm", "15:00:00"},
        {"12:15am", "00:15:00"},
        {"12p", "12:00:00"},
        {"9–10am", "09:00:00"},
        {"9:00–10:30am", "09:00:00"},
        {"10:00–11:00", "22:00:00"},
        {"at 10", "10:00:00"},
        {"9:00-10:00pm", "21:00:00"},
        {"7:5p", "19:05:00"},
        {"11:60am", "none"},
        {"14:30", "none"},
        {"0:30am", "none"},
        {"all day", "none"},
        {"", "none"},
        {"noon", "none"},
        {"9:xxam", "09:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeOf(QString::fromUtf8(c.text)), QString::fromLatin1(c.expected)) << c.text;
}

TEST_F(WidgetDatesTest, ClockChangesTakeTheNextOrTheFirstTime)
{
    // 28 March 2027: Berlin's clocks jump from 2:00 to 3:00.
    m_clock->setNow(QDateTime(QDate(2027, 3, 28), QTime(12, 0), Qt::LocalTime));
    // 2:30 does not exist on this day. The result is the first moment after the gap, 3:00, not
    // 3:30.
    EXPECT_EQ(timeOf(QStringLiteral("2:30am")), QStringLiteral("03:00:00"));
    EXPECT_EQ(timeOf(QStringLiteral("3:30am")), QStringLiteral("03:30:00"));
    // 31 October 2027: 2:30 comes twice; the first is meant (still summer time, UTC+2).
    m_clock->setNow(QDateTime(QDate(2027, 10, 31), QTime(12, 0), Qt::LocalTime));
    const std::optional<QDateTime> twice = eventTime(QStringLiteral("2:30am"));
    ASSERT_TRUE(twice);
    // 2:30 at UTC+2 is 0:30 UTC; the second 2:30, at UTC+1, would be 1:30 UTC. Comparing in UTC is
    // what tells them apart.
    EXPECT_EQ(twice->toUTC(), QDateTime(QDate(2027, 10, 31), QTime(0, 30), Qt::UTC));
}

TEST_F(WidgetDatesTest, TodayIsTheLocalDate)
{
    // Set in UTC on purpose: Berlin is an hour ahead in January, so the local date is already the
    // 16th.
    m_clock->setNow(QDateTime(QDate(2027, 1, 15), QTime(23, 30), Qt::UTC));
    EXPECT_EQ(todayDateText(), QStringLiteral("2027-01-16")) << "half past midnight in Berlin";
}
