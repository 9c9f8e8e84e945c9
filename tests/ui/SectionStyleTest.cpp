#include "ui/SectionStyle.h"

#include "platform/KeyValueStore.h"
#include "platform/Symbols.h"
#include "support/TempHome.h"
#include "ui/Theme.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

void expectSectionRgb(const QColor& colour, double r, double g, double b)
{
    constexpr double step = 1.0 / 65535.0;
    EXPECT_EQ(colour.spec(), QColor::Rgb);
    EXPECT_NEAR(colour.redF(), r, step);
    EXPECT_NEAR(colour.greenF(), g, step);
    EXPECT_NEAR(colour.blueF(), b, step);
    EXPECT_EQ(colour.alphaF(), 1.0f);
}

const struct
{
    MissionSection section;
    const char* icon;
    double r, g, b;
} kTable[] = {
    {MissionSection::today, "sun.max.fill", 0.95, 0.55, 0.10},
    {MissionSection::email, "envelope.fill", 0.15, 0.50, 0.95},
    {MissionSection::calendar, "calendar", 0.90, 0.25, 0.25},
    {MissionSection::messages, "message.fill", 0.20, 0.72, 0.35},
    {MissionSection::ingest, "tray.full.fill", 0.85, 0.65, 0.15},
    {MissionSection::projects, "folder.fill", 0.40, 0.35, 0.85},
    {MissionSection::areas, "square.grid.2x2.fill", 0.10, 0.65, 0.70},
    {MissionSection::mocs, "map.fill", 0.70, 0.30, 0.80},
    {MissionSection::skills, "wrench.and.screwdriver.fill", 0.45, 0.50, 0.58},
    {MissionSection::archives, "archivebox.fill", 0.62, 0.45, 0.30},
    {MissionSection::ingestLog, "list.bullet.rectangle.fill", 0.55, 0.70, 0.20},
    {MissionSection::vault, "magnifyingglass", 0.90, 0.35, 0.60},
    {MissionSection::connectors, "link", 0.20, 0.62, 0.78},
    {MissionSection::agents, "terminal.fill", 0.0, 1.0, 0.3},
};

} // namespace

TEST(SectionStyleTest, EverySectionHasItsIconAndColourInBothLooks)
{
    TempHome home;
    ASSERT_EQ(std::size(kTable), size_t(allCases<MissionSection>().size()));
    EXPECT_EQ(sectionIcons().size(), qsizetype(std::size(kTable)));
    for (const char* theme : {"dos", "pro"}) {
        KeyValueStore::standard().setValue(Theme::key(), QString::fromLatin1(theme));
        for (const auto& row : kTable) {
            SCOPED_TRACE(toString(row.section).toStdString() + " in " + theme);
            EXPECT_EQ(sectionIcons().value(row.section), QLatin1StringView(row.icon));
            EXPECT_TRUE(Symbols::isKnown(sectionIcons().value(row.section)));
            EXPECT_FALSE(sectionIcon(row.section).pixmap(16, 16).isNull());
            expectSectionRgb(sectionColor(row.section), row.r, row.g, row.b);
        }
    }
}

TEST(SectionStyleTest, NoSectionGivesTheLooksAccent)
{
    TempHome home;
    expectSectionRgb(sectionColor(std::nullopt), 0.0, 1.0, 0.3);
    KeyValueStore::standard().setValue(Theme::key(), QStringLiteral("pro"));
    EXPECT_EQ(sectionColor(std::nullopt), Theme::systemBlue());
    KeyValueStore::standard().setValue(Theme::key(), QStringLiteral("Pro"));
    expectSectionRgb(sectionColor(std::nullopt), 0.0, 1.0, 0.3);
}
