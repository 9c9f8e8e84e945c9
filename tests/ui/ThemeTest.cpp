#include "ui/Theme.h"

#include "platform/KeyValueStore.h"
#include "platform/MemoryKeyValueStore.h"
#include "support/TempHome.h"
#include "widget/Look.h"
#include "widget/WidgetStyle.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ThemeTest : public ::testing::Test
{
protected:
    void setTheme(const QVariant& value)
    {
        KeyValueStore::standard().setValue(Theme::key(), value);
        // The store announces its writes on the main thread; let them arrive.
        QCoreApplication::processEvents();
    }

    TempHome m_home;
};

// Channels as stored by QColor: 16 bits each, so a value is exact to 1/65535.
void expectRgb(const QColor& colour, double r, double g, double b, double a = 1.0)
{
    constexpr double step = 1.0 / 65535.0;
    EXPECT_EQ(colour.spec(), QColor::Rgb);
    EXPECT_NEAR(colour.redF(), r, step);
    EXPECT_NEAR(colour.greenF(), g, step);
    EXPECT_NEAR(colour.blueF(), b, step);
    EXPECT_NEAR(colour.alphaF(), a, step);
}

} // namespace

TEST_F(ThemeTest, TheWidgetHostDrawsItsDefaultLookInTheDosColours)
{
    // The desktop widgets sit beside the app's windows: the same green on the same black, though
    // the host keeps a style of its own.
    const Look widgets{false};
    EXPECT_EQ(WidgetStyle::phosphor(), Color::phosphor());
    EXPECT_EQ(WidgetStyle::color(StyleRole::primary, widgets), Theme::foreground(ThemeMode::dos));
    EXPECT_EQ(WidgetStyle::background(widgets), Theme::windowBackground(ThemeMode::dos));
}

TEST_F(ThemeTest, SharedColoursAreOpaqueAndTheWarningIsOrange)
{
    // Every look fades and lays these over its backgrounds itself: a colour that came translucent
    // would be faded twice.
    for (const QColor& colour : {Color::phosphor(), Color::phosphorPanel(), Color::warningOrange()}) {
        EXPECT_EQ(colour.spec(), QColor::Rgb);
        EXPECT_EQ(colour.alpha(), 255);
    }
    // A warning reads as one by its hue, between red and yellow, in both looks.
    const QColor warning = Color::warningOrange();
    EXPECT_GT(warning.hsvHue(), 10);
    EXPECT_LT(warning.hsvHue(), 45);
    EXPECT_GT(warning.hsvSaturationF(), 0.6);
}

TEST_F(ThemeTest, DosTypeIsMonospaced)
{
    for (bool bold : {false, true}) {
        const QFont font = Theme::font(ThemeMode::dos, 13, bold);
        const QFontInfo info(font);
        EXPECT_TRUE(info.fixedPitch());
        EXPECT_EQ(info.family(), u"DejaVu Sans Mono");
        EXPECT_EQ(font.weight(), bold ? QFont::Bold : QFont::Normal);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), Theme::fontPoints(13));
    }
    // A 13-point design size is 13 logical pixels at 96 dpi.
    EXPECT_DOUBLE_EQ(Theme::fontPoints(13), 9.75);
}

TEST_F(ThemeTest, ProTypeIsTheDesktopSans)
{
    for (bool bold : {false, true}) {
        const QFont font = Theme::font(ThemeMode::pro, 14, bold);
        EXPECT_FALSE(QFontInfo(font).fixedPitch());
        EXPECT_EQ(font.weight(), bold ? QFont::DemiBold : QFont::Normal);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), Theme::fontPoints(14));
    }
}

TEST_F(ThemeTest, TheDesktopSansKeepsItsPitchUnderTheMonospacedWindowFont)
{
    // A painter resolves its font against the widget's: in the dos look that font is monospaced,
    // and text measured in one font must not be painted in another.
    for (qreal size : {11.0, 16.0}) {
        const QFont own = Theme::systemFont(size, QFont::DemiBold);
        const QFont painted = own.resolve(Theme::monospacedFont(14));
        EXPECT_FALSE(painted.fixedPitch());
        EXPECT_EQ(painted, own);
    }
}

TEST_F(ThemeTest, CurrentTypeFollowsTheStoredTheme)
{
    EXPECT_TRUE(QFontInfo(Theme::font(12, false)).fixedPitch());
    EXPECT_TRUE(QFontInfo(Theme::nsFont(12)).fixedPitch());
    EXPECT_EQ(Theme::nsFont(12).weight(), QFont::Normal);

    setTheme(QStringLiteral("pro"));
    EXPECT_FALSE(QFontInfo(Theme::font(12, true)).fixedPitch());
    EXPECT_FALSE(QFontInfo(Theme::nsFont(12)).fixedPitch());
    EXPECT_EQ(Theme::nsFont(12).weight(), QFont::Normal);
}

TEST_F(ThemeTest, ColourRolesOfTheTwoLooks)
{
    const QPalette desktop = QGuiApplication::palette();

    expectRgb(Theme::foreground(ThemeMode::dos), 0.0, 1.0, 0.3);
    expectRgb(Theme::tint(ThemeMode::dos), 0.0, 1.0, 0.3);
    // Faded phosphor, at least as faded as drawn first, as far as it still reads.
    const QColor dosSecondary = Theme::secondaryColor(ThemeMode::dos);
    expectRgb(dosSecondary, 0.0, 1.0, 0.3, dosSecondary.alphaF());
    EXPECT_GE(dosSecondary.alphaF(), 0.4);
    EXPECT_LT(dosSecondary.alphaF(), 0.8);
    EXPECT_EQ(Theme::windowBackground(ThemeMode::dos), QColor(Qt::black));
    expectRgb(Theme::panelBackground(ThemeMode::dos), 0.02, 0.08, 0.03);

    EXPECT_EQ(Theme::foreground(ThemeMode::pro), desktop.color(QPalette::WindowText));
    EXPECT_EQ(Theme::tint(ThemeMode::pro), Theme::systemBlue());
    EXPECT_EQ(Theme::windowBackground(ThemeMode::pro), desktop.color(QPalette::Window));
    EXPECT_EQ(Theme::panelBackground(ThemeMode::pro), desktop.color(QPalette::Base));
    const QColor secondary = Theme::secondaryColor(ThemeMode::pro);
    EXPECT_EQ(secondary.rgb(), desktop.color(QPalette::WindowText).rgb());
    EXPECT_GE(secondary.alphaF(), 0.26);
    EXPECT_LT(secondary.alphaF(), 0.8);

    // The desktop's system blue in its own hue, as dark as reading on the backgrounds takes.
    const QColor blue = Theme::systemBlue();
    EXPECT_NEAR(blue.hsvHueF(), QColor(0, 122, 255).hsvHueF(), 0.01);
    EXPECT_GT(blue.blue(), 150);
    EXPECT_LT(blue.red(), 20);

    // The argument-free forms read the stored theme.
    EXPECT_EQ(Theme::secondaryColor(), Theme::secondaryColor(ThemeMode::dos));
    setTheme(QStringLiteral("pro"));
    EXPECT_EQ(Theme::secondaryColor(), Theme::secondaryColor(ThemeMode::pro));
    EXPECT_EQ(Theme::tint(), Theme::systemBlue());
}

TEST_F(ThemeTest, ThemedWindowStylesTheWholeContent)
{
    QWidget root;
    auto* label = new QLabel(QStringLiteral("hello"), &root);
    themedWindow(&root);

    EXPECT_EQ(root.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Color::phosphor());
    EXPECT_EQ(label->palette().color(QPalette::Highlight), Color::phosphor());
    EXPECT_TRUE(root.autoFillBackground());
    EXPECT_TRUE(QFontInfo(label->font()).fixedPitch());
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), Theme::fontPoints(14));
}

TEST_F(ThemeTest, PopupsOpenedFromThemedContentTakeItsLook)
{
    QWidget root;
    auto* label = new QLabel(QStringLiteral("hello"), &root);
    themedWindow(&root);

    QMenu menu(label);
    menu.addAction(QStringLiteral("Copy"));
    menu.ensurePolished();
    EXPECT_EQ(menu.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(menu.palette().color(QPalette::WindowText), Color::phosphor());
    EXPECT_TRUE(QFontInfo(menu.font()).fixedPitch());

    // Outside a themed window a menu keeps the desktop's look.
    QWidget plain;
    QMenu other(&plain);
    other.ensurePolished();
    EXPECT_EQ(other.palette().color(QPalette::Window), QGuiApplication::palette().color(QPalette::Window));

    // A menu shown again after a change follows it.
    setTheme(QStringLiteral("pro"));
    menu.popup(QPoint(0, 0));
    EXPECT_EQ(menu.palette().color(QPalette::Highlight), Theme::systemBlue());
    EXPECT_EQ(menu.palette().color(QPalette::Window), QGuiApplication::palette().color(QPalette::Window));
    menu.hide();
}

TEST_F(ThemeTest, OpenWindowsRestyleAtOnceWhenTheThemeChanges)
{
    ThemeWatcher& watcher = ThemeWatcher::shared();
    QSignalSpy changes(&watcher, &ThemeWatcher::themeChanged);

    QWidget main;
    QWidget sheet;
    QWidget panel; // keeps the desktop's look in both themes
    auto* label = new QLabel(&sheet);
    auto gone = std::make_unique<QWidget>();
    themedWindow(&main);
    themedWindow(&sheet);
    themedWindow(gone.get());
    gone.reset(); // a closed sheet must not trouble the next change
    const QPalette panelBefore = panel.palette();

    setTheme(QStringLiteral("pro"));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).value<ThemeMode>(), ThemeMode::pro);
    EXPECT_EQ(watcher.mode(), ThemeMode::pro);
    for (QWidget* w : {&main, &sheet}) {
        EXPECT_EQ(w->palette().color(QPalette::Window), QGuiApplication::palette().color(QPalette::Window));
        EXPECT_EQ(w->palette().color(QPalette::Highlight), Theme::systemBlue());
        EXPECT_TRUE(w->styleSheet().isEmpty());
    }
    EXPECT_FALSE(QFontInfo(label->font()).fixedPitch());
    EXPECT_EQ(panel.palette(), panelBefore);

    // A stored text that still means dos changes nothing visible and announces nothing.
    setTheme(QStringLiteral("dos"));
    ASSERT_EQ(changes.count(), 1);
    setTheme(QStringLiteral("PRO"));
    EXPECT_EQ(changes.count(), 1);
    changes.clear();

    setTheme(QStringLiteral("pro"));
    ASSERT_EQ(changes.count(), 1);
    KeyValueStore::standard().remove(Theme::key());
    QCoreApplication::processEvents();
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(main.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Color::phosphor());
    EXPECT_EQ(panel.palette(), panelBefore);
}

TEST_F(ThemeTest, BoundFontsFollowTheTheme)
{
    QLabel label;
    Theme::bindFont(&label, 11, true);
    EXPECT_TRUE(QFontInfo(label.font()).fixedPitch());
    EXPECT_EQ(label.font().weight(), QFont::Bold);

    setTheme(QStringLiteral("pro"));
    EXPECT_FALSE(QFontInfo(label.font()).fixedPitch());
    EXPECT_EQ(label.font().weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(label.font().pointSizeF(), Theme::fontPoints(11));
}

TEST_F(ThemeTest, WatcherFollowsAReplacedStandardStore)
{
    setTheme(QStringLiteral("pro"));
    EXPECT_EQ(ThemeWatcher::shared().mode(), ThemeMode::pro);

    QWidget root;
    themedWindow(&root);
    QSignalSpy changes(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged);

    // Another store installed as the standard one, holding no theme: dos.
    MemoryKeyValueStore memory;
    KeyValueStore::setStandard(&memory);
    EXPECT_EQ(ThemeWatcher::shared().mode(), ThemeMode::dos);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(root.palette().color(QPalette::Window), QColor(Qt::black));

    // Its changes are heard.
    memory.setValue(Theme::key(), QStringLiteral("pro"));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(ThemeWatcher::shared().mode(), ThemeMode::pro);
    KeyValueStore::setStandard(nullptr);
}
