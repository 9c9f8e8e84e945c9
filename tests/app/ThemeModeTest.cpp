#include "app/ThemeMode.h"

#include "platform/KeyValueStore.h"
#include "platform/MemoryKeyValueStore.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QBuffer>
#include <QFontInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

class ThemeModeTest : public ::testing::Test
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

QImage checkerboard(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, ((x / 8 + y / 8) % 2) ? qRgb(220, 30, 30) : qRgb(20, 40, 200));
    }
    return image;
}

QImage decode(const QByteArray& bytes, QByteArray* format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

} // namespace

TEST_F(ThemeModeTest, SharedColoursMatchTheTable)
{
    expectRgb(Color::phosphor(), 0.0, 1.0, 0.3);
    expectRgb(Color::phosphorPanel(), 0.02, 0.08, 0.03);
    expectRgb(Color::warningOrange(), 0.91, 0.44, 0.16);
}

TEST_F(ThemeModeTest, CasesAndRawValues)
{
    EXPECT_EQ(allCases<ThemeMode>(), (QList<ThemeMode>{ThemeMode::dos, ThemeMode::pro}));
    EXPECT_EQ(toString(ThemeMode::dos), u"dos");
    EXPECT_EQ(toString(ThemeMode::pro), u"pro");
    EXPECT_EQ(fromString<ThemeMode>(u"pro"), ThemeMode::pro);
    EXPECT_EQ(fromString<ThemeMode>(u"Pro"), std::nullopt);
    EXPECT_EQ(fromString<ThemeMode>(u""), std::nullopt);
}

TEST_F(ThemeModeTest, OnlyTheExactTextProSelectsPro)
{
    EXPECT_FALSE(Theme::isPro()) << "absent";
    EXPECT_EQ(Theme::current(), ThemeMode::dos);

    const struct
    {
        QVariant stored;
        bool pro;
    } cases[] = {
        {QStringLiteral(""), false},      {QStringLiteral("PRO"), false},  {QStringLiteral("Pro"), false},
        {QStringLiteral(" pro"), false},  {QStringLiteral("pro "), false}, {QStringLiteral("dos"), false},
        {QStringLiteral("pro\n"), false}, {QVariant(true), false},         {QVariant(qint64(1)), false},
        {QStringLiteral("pro"), true},
    };
    for (const auto& c : cases) {
        setTheme(c.stored);
        EXPECT_EQ(Theme::isPro(), c.pro) << c.stored.toString().toStdString();
        EXPECT_EQ(Theme::current(), c.pro ? ThemeMode::pro : ThemeMode::dos);
    }

    // Read afresh: removing the key goes back to dos at once.
    KeyValueStore::standard().remove(Theme::key());
    EXPECT_FALSE(Theme::isPro());

    EXPECT_EQ(Theme::fromStored(std::nullopt), ThemeMode::dos);
    EXPECT_EQ(Theme::fromStored(QStringLiteral("PRO")), ThemeMode::dos);
    EXPECT_EQ(Theme::fromStored(QStringLiteral("pro")), ThemeMode::pro);
}

TEST_F(ThemeModeTest, DosTypeIsMonospaced)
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

TEST_F(ThemeModeTest, ProTypeIsTheDesktopSans)
{
    for (bool bold : {false, true}) {
        const QFont font = Theme::font(ThemeMode::pro, 14, bold);
        EXPECT_FALSE(QFontInfo(font).fixedPitch());
        EXPECT_EQ(font.weight(), bold ? QFont::DemiBold : QFont::Normal);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), Theme::fontPoints(14));
    }
}

TEST_F(ThemeModeTest, CurrentTypeFollowsTheStoredTheme)
{
    EXPECT_TRUE(QFontInfo(Theme::font(12, false)).fixedPitch());
    EXPECT_TRUE(QFontInfo(Theme::nsFont(12)).fixedPitch());
    EXPECT_EQ(Theme::nsFont(12).weight(), QFont::Normal);

    setTheme(QStringLiteral("pro"));
    EXPECT_FALSE(QFontInfo(Theme::font(12, true)).fixedPitch());
    EXPECT_FALSE(QFontInfo(Theme::nsFont(12)).fixedPitch());
    EXPECT_EQ(Theme::nsFont(12).weight(), QFont::Normal);
}

TEST_F(ThemeModeTest, ColourRolesOfTheTwoLooks)
{
    const QPalette desktop = QGuiApplication::palette();

    expectRgb(Theme::foreground(ThemeMode::dos), 0.0, 1.0, 0.3);
    expectRgb(Theme::tint(ThemeMode::dos), 0.0, 1.0, 0.3);
    expectRgb(Theme::secondaryColor(ThemeMode::dos), 0.0, 1.0, 0.3, 0.4);
    EXPECT_EQ(Theme::windowBackground(ThemeMode::dos), QColor(Qt::black));
    expectRgb(Theme::panelBackground(ThemeMode::dos), 0.02, 0.08, 0.03);

    EXPECT_EQ(Theme::foreground(ThemeMode::pro), desktop.color(QPalette::WindowText));
    EXPECT_EQ(Theme::tint(ThemeMode::pro), Theme::systemBlue());
    EXPECT_EQ(Theme::windowBackground(ThemeMode::pro), desktop.color(QPalette::Window));
    EXPECT_EQ(Theme::panelBackground(ThemeMode::pro), desktop.color(QPalette::Base));
    const QColor secondary = Theme::secondaryColor(ThemeMode::pro);
    EXPECT_EQ(secondary.rgb(), desktop.color(QPalette::WindowText).rgb());
    EXPECT_LT(secondary.alphaF(), 0.3);

    const QColor blue = Theme::systemBlue();
    EXPECT_GT(blue.blue(), 240);
    EXPECT_LT(blue.red(), 20);

    // The argument-free forms read the stored theme.
    EXPECT_EQ(Theme::secondaryColor(), Theme::secondaryColor(ThemeMode::dos));
    setTheme(QStringLiteral("pro"));
    EXPECT_EQ(Theme::secondaryColor(), Theme::secondaryColor(ThemeMode::pro));
    EXPECT_EQ(Theme::tint(), Theme::systemBlue());
}

TEST_F(ThemeModeTest, ThemedWindowStylesTheWholeContent)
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

TEST_F(ThemeModeTest, PopupsOpenedFromThemedContentTakeItsLook)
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

TEST_F(ThemeModeTest, OpenWindowsRestyleAtOnceWhenTheThemeChanges)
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

TEST_F(ThemeModeTest, BoundFontsFollowTheTheme)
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

TEST_F(ThemeModeTest, WatcherFollowsAReplacedStandardStore)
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

    root.resize(300, 200);
    EXPECT_EQ(root.size(), QSize(760, 480));
    EXPECT_EQ(bottom->geometry(), QRect(0, 0, 760, 480));
}

TEST(JpegDataTest, DrawsTheImageAtTheRequestedPixelSize)
{
    const QImage source = checkerboard(400, 300);
    const auto bytes = jpegData(source, 1280, 960, 0.6);
    ASSERT_TRUE(bytes.has_value());
    QByteArray format;
    const QImage decoded = decode(*bytes, &format);
    EXPECT_EQ(format, "jpeg");
    EXPECT_EQ(decoded.size(), QSize(1280, 960));

    // Fractions are truncated for the bitmap.
    const auto truncated = jpegData(source, 1279.9, 959.99, 0.6);
    ASSERT_TRUE(truncated.has_value());
    EXPECT_EQ(decode(*truncated).size(), QSize(1279, 959));

    // The picture itself is there: a large square of the source stays its colour.
    const QColor inside = decoded.pixelColor(16, 16); // centre of the first 8x8 square, scaled by 3.2
    EXPECT_GT(inside.blue(), 150);
    EXPECT_LT(inside.red(), 80);
}

TEST(JpegDataTest, QualityChangesTheEncoding)
{
    const QImage source = checkerboard(300, 300);
    const auto low = jpegData(source, 300, 300, 0.1);
    const auto high = jpegData(source, 300, 300, 0.95);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->size(), high->size());
    // Out-of-range factors are held to 0 and 1 rather than refused.
    EXPECT_TRUE(jpegData(source, 10, 10, -1.0).has_value());
    EXPECT_TRUE(jpegData(source, 10, 10, 7.0).has_value());
}

TEST(JpegDataTest, RefusesWhatCannotBecomeABitmap)
{
    const QImage source = checkerboard(16, 16);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(jpegData(QImage(), 100, 100, 0.6), std::nullopt);
    EXPECT_EQ(jpegData(source, 0, 100, 0.6), std::nullopt);
    EXPECT_EQ(jpegData(source, 100, 0.9, 0.6), std::nullopt) << "less than one whole pixel";
    EXPECT_EQ(jpegData(source, -5, 100, 0.6), std::nullopt);
    EXPECT_EQ(jpegData(source, nan, 100, 0.6), std::nullopt);
    EXPECT_EQ(jpegData(source, 100, inf, 0.6), std::nullopt);
    EXPECT_EQ(jpegData(source, 70000, 10, 0.6), std::nullopt) << "beyond what JPEG can hold";
    EXPECT_TRUE(jpegData(source, 1, 1, 0.6).has_value());
}
