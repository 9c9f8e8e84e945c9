#include "sidebar/UsageMeters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

Usage decoded(const char* json)
{
    const std::optional<Usage> usage = Usage::decode(QByteArray(json));
    EXPECT_TRUE(usage) << json;
    return usage.value_or(Usage{});
}

QStringList captions(const Usage& usage)
{
    QStringList out;
    for (const UsageMeterModel& m : UsageMeters::models(usage))
        out.append(UsageMeters::caption(m));
    return out;
}

QDateTime seconds(double s)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(s * 1000), Qt::UTC);
}

} // namespace

TEST(UsageMetersTest, MetersComeInFixedOrderAndSkipAbsentParts)
{
    const struct
    {
        const char* json;
        QStringList captions;
    } cases[] = {
        {R"({"claude":{"at":1}})", {}},
        {R"({"grok":{"percent":3,"period":"day","at":1}})", {"GROK DAY"}},
        {R"({"grok":{"percent":3,"period":"fortnight","at":1}})", {"GROK WEEK"}},
        {R"({"grok":{"percent":3,"period":"month","at":1},
             "claude":{"at":1,"fable":{"percent":1},"week":{"percent":2},"fiveHour":{"percent":3}}})",
         {"CLAUDE 5H", "CLAUDE WEEK", "FABLE WEEK", "GROK MONTH"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captions(decoded(c.json)), c.captions) << c.json;

    const QList<UsageMeterModel> meters = UsageMeters::models(decoded(
        R"({"claude":{"at":5000,"fiveHour":{"percent":42,"resetsAt":9000,"at":1},"fable":{"percent":7,"at":700}}})"));
    ASSERT_EQ(meters.size(), 2);
    EXPECT_EQ(meters[0].id(), QStringLiteral("Claude-5h"));
    EXPECT_EQ(meters[0].at, 5000); // a 5h window's own time is not used
    EXPECT_EQ(meters[1].id(), QStringLiteral("Fable-week"));
    EXPECT_EQ(meters[1].at, 700);
}

TEST(UsageMetersTest, StalenessCountsWholeHoursOfTheOldestReading)
{
    const Usage usage = decoded(R"({"claude":{"at":1000000,"fiveHour":{"percent":1}},
                                    "grok":{"percent":1,"period":"day","at":1000000.5}})");
    const double oldest = 1000; // seconds
    const struct
    {
        double age;
        std::optional<QString> label;
    } cases[] = {
        {0, std::nullopt},
        {3600, std::nullopt},
        {3600.5, QStringLiteral("1h old")},
        {7199, QStringLiteral("1h old")},
        {7200, QStringLiteral("2h old")},
        {-50, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageMeters::staleness(usage, seconds(oldest + c.age)), c.label) << c.age;

    // Claude read just now, Grok 2 h 10 min ago: the older reading counts.
    const Usage mixed = decoded(R"({"claude":{"at":10000000,"week":{"percent":1}},
                                    "grok":{"percent":1,"period":"day","at":2200000}})");
    EXPECT_EQ(UsageMeters::staleness(mixed, seconds(10000)), QStringLiteral("2h old"));
    // No meters, no label, however old the turns are.
    EXPECT_EQ(UsageMeters::staleness(decoded(R"({"claude":{"at":0}})"), seconds(1e9)), std::nullopt);
}

TEST(UsageMetersTest, NumbersAreWrittenTheSameInEveryLocale)
{
    const struct
    {
        qint64 tokens;
        QString text;
    } cases[] = {
        {0, "0"},         {999, "999"},      {1000, "1k"},      {1999, "1k"},
        {999999, "999k"}, {1000000, "1.0M"}, {2500000, "2.5M"}, {123456789, "123.5M"},
    };
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German));
    for (const auto& c : cases)
        EXPECT_EQ(UsageMeters::tokenCount(c.tokens), c.text) << c.tokens;
    QLocale::setDefault(previous);

    EXPECT_EQ(UsageMeters::percentText(150), QStringLiteral("150%"));
    EXPECT_EQ(UsageMeters::percentText(-5), QStringLiteral("-5%"));
    EXPECT_EQ(UsageMeters::barFraction(150), 1.0);
    EXPECT_EQ(UsageMeters::barFraction(-5), 0.0);
    EXPECT_EQ(UsageMeters::barFraction(0), 0.0);
    EXPECT_EQ(UsageMeters::barFraction(42), 0.42);
    EXPECT_FALSE(UsageMeters::isWarning(79));
    EXPECT_TRUE(UsageMeters::isWarning(80));
}

TEST(UsageMetersTest, TurnsTotalEveryMember)
{
    using Counts = QMap<QString, Usage::Count>;
    EXPECT_EQ(UsageMeters::turnsText(Counts{}), QStringLiteral("0 turns"));
    EXPECT_EQ(UsageMeters::turnsText(Counts{{"a", {1, 0}}}), QStringLiteral("1 turn"));
    EXPECT_EQ(UsageMeters::turnsText(Counts{{"a", {5, 0}}}), QStringLiteral("5 turns"));
    EXPECT_EQ(UsageMeters::turnsText(Counts{{"a", {2, 9000}}, {"b", {1, 3000}}}),
              QStringLiteral("3 turns \u00B7 12k tok"));
    // Totals that would overflow stay at the largest figure instead of wrapping.
    EXPECT_EQ(UsageMeters::turnsText(Counts{{"a", {std::numeric_limits<qint64>::max(), 0}}, {"b", {5, 0}}}),
              QString::number(std::numeric_limits<qint64>::max()) + QStringLiteral(" turns"));

    const Usage usage = decoded(R"({"turns":{"today":{"x":{"turns":3,"tokens":12000}},
                                            "week":{"x":{"turns":41,"tokens":1200000},"y":{"turns":0,"tokens":5}}}})");
    EXPECT_TRUE(UsageMeters::showsTurnsLine(usage));
    EXPECT_EQ(UsageMeters::turnsLineText(*usage.turns),
              QStringLiteral("TODAY 3 turns \u00B7 12k tok   WEEK 41 turns \u00B7 1.2M tok"));

    // The line needs turns in the week: tokens or today's turns alone do not show it.
    EXPECT_FALSE(UsageMeters::showsTurnsLine(
        decoded(R"({"turns":{"today":{"x":{"turns":3,"tokens":1}},"week":{"x":{"turns":0,"tokens":9}}}})")));
    EXPECT_FALSE(UsageMeters::showsTurnsLine(decoded(R"({"turns":{"today":{},"week":{}}})")));
    EXPECT_FALSE(UsageMeters::showsSomething(decoded(R"({"turns":{"today":{},"week":{}}})")));
    EXPECT_FALSE(UsageMeters::showsSomething(decoded(R"({"error":"not yet"})")));
    EXPECT_TRUE(UsageMeters::showsSomething(decoded(R"({"claude":{"at":1}})")));
}

TEST(UsageMetersTest, ResetTextsAndSpokenLabels)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime now = QDateTime(QDate(2026, 3, 6), QTime(10, 0), Qt::LocalTime);
    UsageMeterModel m{QStringLiteral("Claude"), QStringLiteral("5h"), 42, std::nullopt, 0};
    EXPECT_EQ(UsageMeters::resetText(m, now, english), QStringLiteral("\u2014"));
    EXPECT_EQ(UsageMeters::spokenLabel(m, now, english), QStringLiteral("Claude 5h, 42 percent"));

    m.resetsAt = double(QDateTime(QDate(2026, 3, 6), QTime(15, 0), Qt::LocalTime).toMSecsSinceEpoch());
    const QString today = english.toString(QTime(15, 0), QLocale::ShortFormat);
    EXPECT_EQ(UsageMeters::resetText(m, now, english), today);
    EXPECT_EQ(UsageMeters::spokenLabel(m, now, english),
              QStringLiteral("Claude 5h, 42 percent, resets ") + today);

    m.resetsAt = double(QDateTime(QDate(2026, 3, 7), QTime(15, 0), Qt::LocalTime).toMSecsSinceEpoch());
    EXPECT_EQ(UsageMeters::resetText(m, now, english), QStringLiteral("Sat ") + today);
}
