/*
 * Checks the fixed table of screens and the links widgets open. Raw values turn into screens
 * through fromString, and title, symbol, color and summary look up what a screen shows. The link
 * functions put raw values and chat ids into addresses, so a changed raw value would also change
 * the links.
 */
#include "widget/Screen.h"

#include "widget/WidgetLinks.h"

#include <gtest/gtest.h>

TEST(ScreenTest, OnlyExactRawValuesNameAScreen)
{
    EXPECT_EQ(fromString<Screen>(u"ingestLog"), Screen::ingestLog);
    EXPECT_EQ(fromString<Screen>(u"agents"), Screen::agents);
    // Titles, other capitals and a leading space are refused, so the match is exact and nothing is
    // trimmed.
    for (const char16_t* text :
         {u"Ingest Log", u"Today", u"ingestlog", u"INGESTLOG", u" today", u"connectors", u""})
        EXPECT_FALSE(fromString<Screen>(text)) << QString::fromUtf16(text).toStdString();
}

TEST(ScreenTest, TheCatalogueInItsOrder)
{
    const QList<Screen> all = allCases<Screen>();
    ASSERT_EQ(all.size(), 13);
    EXPECT_EQ(all[2], Screen::messages) << "messages before calendar";
    EXPECT_EQ(all[3], Screen::calendar);
    EXPECT_EQ(all.last(), Screen::agents);
    EXPECT_EQ(title(Screen::ingestLog), QStringLiteral("Ingest Log"));
    EXPECT_EQ(title(Screen::mocs), QStringLiteral("MOCs"));
    EXPECT_EQ(symbol(Screen::vault), QStringLiteral("magnifyingglass"));
    EXPECT_EQ(symbol(Screen::calendar), QStringLiteral("calendar"));
    EXPECT_EQ(symbol(Screen::messages), QStringLiteral("message.fill"));
    EXPECT_EQ(color(Screen::today), QColor::fromRgbF(0.95f, 0.55f, 0.10f));
    EXPECT_EQ(color(Screen::today).alphaF(), 1.0f);
    EXPECT_EQ(summary(Screen::today),
              QStringLiteral("Today's events, what's due, and what's waiting in Ingest."));
    // The agents screen has no screen widget, but its catalogue row is there.
    EXPECT_EQ(title(Screen::agents), QStringLiteral("Agents"));
    EXPECT_EQ(symbol(Screen::agents), QStringLiteral("terminal.fill"));
    EXPECT_EQ(summary(Screen::agents), QStringLiteral("Your agent chats."));
}

TEST(WidgetLinksTest, LinksOpenTheAppWhereTheWidgetPoints)
{
    // The link carries the raw value, not the title with its space.
    EXPECT_EQ(screenLink(Screen::ingestLog), QStringLiteral("tarnvales://screen/ingestLog"));
    EXPECT_EQ(newChatLink(), QStringLiteral("tarnvales://new"));
    EXPECT_EQ(chatLink(QStringLiteral("abc123")), QStringLiteral("tarnvales://chat/abc123"));
    // The slash between base and chat id is encoded, so the whole id stays one part of the path.
    EXPECT_EQ(chatLink(QStringLiteral("studio-mac/abcDEF")),
              QStringLiteral("tarnvales://chat/studio%2Dmac%2FabcDEF"));
    // Everything but ASCII letters and digits is encoded, even the dot, underscore and tilde that
    // Qt's percent encoding leaves alone by default. The é becomes its two UTF-8 bytes, C3 and A9.
    EXPECT_EQ(chatLink(QStringLiteral("a b.c_~%é")),
              QStringLiteral("tarnvales://chat/a%20b%2Ec%5F%7E%25%C3%A9"));
}
