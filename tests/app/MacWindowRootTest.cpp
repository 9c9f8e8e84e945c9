/*
 * Checks how the root widget combines a proposed size with its minimums, and that a shown root
 * keeps its children stretched over its own rectangle and refuses to go below those minimums.
 */
#include "app/MacWindowRoot.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <optional>

// Each axis is expected to be the larger of proposal and minimum, and an absent proposal gives the
// minimum: 500 by 900 against 760 by 480 gives 760 by 900.
TEST(MacWindowRootTest, SizeThatFitsEachAxisOnItsOwn)
{
    const struct
    {
        std::optional<qreal> w, h;
        QSizeF expected;
    } cases[] = {
        {std::nullopt, std::nullopt, {760, 480}}, {1000, 400, {1000, 480}}, {500, 900, {760, 900}},
        {1000, std::nullopt, {1000, 480}},        {0, 0, {760, 480}},       {760, 480, {760, 480}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MacWindowRoot::sizeThatFits(c.w, c.h, 760, 480), c.expected);
}

TEST(MacWindowRootTest, ChildrenFillTheRootAndTheRootNeverShrinksBelowItsMinimums)
{
    MacWindowRoot root(760, 480);
    EXPECT_EQ(root.minimumSize(), QSize(760, 480));
    EXPECT_EQ(root.sizeHint(), QSize(760, 480));

    auto* bottom = new QLabel(QStringLiteral("bottom"));
    root.addChild(bottom);
    auto* top = new QWidget(&root);  // parented directly
    top->setMinimumSize(2000, 2000); // children's sizes play no part
    root.resize(1000, 600);
    root.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(root.size(), QSize(1000, 600));
    EXPECT_EQ(bottom->geometry(), QRect(0, 0, 1000, 600));
    EXPECT_EQ(top->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(root.minimumSize(), QSize(760, 480));

    // Both axes of this request are too small, so the root ends at its minimum and the child
    // follows the clamped size.
    root.resize(300, 200);
    EXPECT_EQ(root.size(), QSize(760, 480));
    EXPECT_EQ(bottom->geometry(), QRect(0, 0, 760, 480));
}
