#include "ui/ConnectorSearchField.h"

#include "support/TempHome.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Typing one letter brings the clear button; pressing it empties the field, tells the owner and
// takes the button away. Text set by the owner is shown without being announced back.
TEST(ConnectorSearchFieldTest, ClearButtonFollowsTheText)
{
    TempHome home;
    ConnectorSearchField field(QStringLiteral("Search connectors"));
    field.show();
    QSignalSpy edits(&field, &ConnectorSearchField::queryChanged);
    EXPECT_EQ(field.prompt(), QStringLiteral("Search connectors"));
    EXPECT_EQ(field.editor()->placeholderText(), QStringLiteral("Search connectors"));
    EXPECT_FALSE(field.clearButton()->isVisible());
    EXPECT_EQ(field.clearButton()->accessibleName(), QStringLiteral("Clear search"));

    QTest::keyClicks(field.editor(), QStringLiteral("g"));
    EXPECT_TRUE(field.clearButton()->isVisible());
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits.last().at(0).toString(), QStringLiteral("g"));

    field.clearButton()->click();
    EXPECT_EQ(field.query(), QString());
    EXPECT_FALSE(field.clearButton()->isVisible());
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits.last().at(0).toString(), QString());

    field.setQuery(QStringLiteral("linear"));
    EXPECT_TRUE(field.clearButton()->isVisible());
    EXPECT_EQ(edits.size(), 2);
}
