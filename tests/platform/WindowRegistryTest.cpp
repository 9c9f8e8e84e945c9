#include "platform/WindowRegistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

TEST(WindowRegistry, OneWindowPerIdBroughtBackInsteadOfMadeAgain)
{
    WindowRegistry registry;
    int made = 0;
    auto factory = [&] {
        ++made;
        return new QWidget;
    };

    QWidget* main = registry.open(QStringLiteral("main"), factory);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(registry.open(QStringLiteral("main"), factory), main);
    EXPECT_EQ(made, 1);

    // Closing hides it; asking again shows the same window.
    main->close();
    EXPECT_FALSE(registry.isVisible(QStringLiteral("main")));
    EXPECT_EQ(registry.open(QStringLiteral("main"), factory), main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(made, 1);

    main->showMinimized();
    registry.open(QStringLiteral("main"), factory);
    EXPECT_FALSE(main->isMinimized());

    QWidget* pair = registry.open(QStringLiteral("pair"), factory);
    EXPECT_NE(pair, main);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(registry.window(QStringLiteral("setup")), nullptr);
}

TEST(WindowRegistry, AWindowThatDeletedItselfIsMadeAnew)
{
    WindowRegistry registry;
    auto factory = [] {
        auto* w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    };
    QPointer<QWidget> setup = registry.open(QStringLiteral("setup"), factory);
    setup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(setup.isNull());
    EXPECT_EQ(registry.window(QStringLiteral("setup")), nullptr);
    QWidget* again = registry.open(QStringLiteral("setup"), factory);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());

    EXPECT_EQ(registry.open(QStringLiteral("none"), [] { return static_cast<QWidget*>(nullptr); }), nullptr);
}

TEST(WindowRegistry, DeletesItsWindowsWithIt)
{
    QPointer<QWidget> window;
    {
        WindowRegistry registry;
        window = registry.open(QStringLiteral("main"), [] { return new QWidget; });
    }
    EXPECT_TRUE(window.isNull());
}
