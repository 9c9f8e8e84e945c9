#include "ui/BlockText.h"

#include "platform/KeyValueStore.h"
#include "support/TempHome.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Piece = BlockText::Piece;
using Letter = BlockLetter::Letter;

Piece text(const char16_t* run)
{
    return Piece::makeText(QString::fromUtf16(run));
}
Piece glyph(Letter letter)
{
    return Piece::makeGlyph(letter);
}
Piece gap()
{
    return Piece::makeGap();
}

std::string describe(const QList<Piece>& pieces)
{
    QStringList parts;
    for (const Piece& p : pieces) {
        switch (p.kind) {
        case Piece::Kind::text:
            parts << QStringLiteral("text(%1)").arg(p.text);
            break;
        case Piece::Kind::glyph:
            parts << QStringLiteral("glyph(%1)").arg(BlockLetter::glyphLetter(p.letter));
            break;
        case Piece::Kind::gap:
            parts << QStringLiteral("gap");
            break;
        }
    }
    return parts.join(u", ").toStdString();
}

class ThemedFixture : public ::testing::Test
{
protected:
    void setTheme(const QString& value)
    {
        KeyValueStore::standard().setValue(Theme::key(), value);
        QCoreApplication::processEvents();
    }

    TempHome m_home;
};

// How many pixels pass a test.
int countPixels(const QImage& image, const std::function<bool(QColor)>& test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    }
    return n;
}

bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(BlockTextPiecesTest, SplitsTitlesIntoRunsGlyphsAndGaps)
{
    const struct
    {
        QString title;
        QList<Piece> expected;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("Mission"), {text(u"MISSION")}},
        {QStringLiteral("DUNMERE"), {text(u"DUNM"), glyph(Letter::rungs), text(u"R"), glyph(Letter::rungs)}},
        {QStringLiteral("safe"),
         {text(u"S"), glyph(Letter::peak), glyph(Letter::flag), glyph(Letter::rungs)}},
        {QStringLiteral("a b"), {glyph(Letter::peak), gap(), text(u"B")}},
        {QStringLiteral("x  y"), {text(u"X"), gap(), gap(), text(u"Y")}},
        {QStringLiteral(" x "), {gap(), text(u"X"), gap()}},
        {QStringLiteral("x\ty"), {text(u"X\tY")}},
        {QStringLiteral("x\u00a0y"), {text(u"X\u00a0Y")}},
        {QStringLiteral("x\u2003y"), {text(u"X\u2003Y")}},
        // A glyph letter with a combining accent, or precomposed, is another character.
        {QStringLiteral("e\u0301t"), {text(u"E\u0301T")}},
        {QStringLiteral("\u00e9t"), {text(u"\u00c9T")}},
        {QStringLiteral("g"), {text(u"G")}},
        {QStringLiteral("Models"), {text(u"MOD"), glyph(Letter::rungs), text(u"LS")}},
    };
    for (const auto& c : cases) {
        const QList<Piece> got = BlockText::pieces(c.title);
        EXPECT_EQ(got, c.expected) << c.title.toStdString() << " gave " << describe(got);
    }
}

TEST(BlockTextPiecesTest, PiecesCompareByCaseAndPayload)
{
    EXPECT_EQ(gap(), gap());
    EXPECT_EQ(text(u"AB"), text(u"AB"));
    EXPECT_NE(text(u"AB"), text(u"AC"));
    EXPECT_EQ(glyph(Letter::peak), glyph(Letter::peak));
    EXPECT_NE(glyph(Letter::peak), glyph(Letter::flag));
    EXPECT_NE(text(u" "), gap());
    EXPECT_NE(text(u"A"), glyph(Letter::peak));
}

TEST(BlockLetterTest, GlyphLettersAndDesignWidths)
{
    EXPECT_EQ(BlockLetter::glyphLetter(Letter::flag), u"F");
    EXPECT_EQ(BlockLetter::glyphLetter(Letter::peak), u"A");
    EXPECT_EQ(BlockLetter::glyphLetter(Letter::rungs), u"E");
    EXPECT_EQ(BlockLetter::glyphFor(u"A"), Letter::peak);
    EXPECT_EQ(BlockLetter::glyphFor(u"a"), std::nullopt);
    EXPECT_EQ(BlockLetter::designWidth(Letter::flag), 290);
    EXPECT_EQ(BlockLetter::designWidth(Letter::peak), 400);
    EXPECT_EQ(BlockLetter::designWidth(Letter::rungs), 300);

    // A glyph view is sized from its height: width = height / 400 x the design width.
    EXPECT_EQ(BlockLetter(Letter::peak, 16).sizeHint(), QSize(16, 16));
    EXPECT_EQ(BlockLetter(Letter::flag, 16).sizeHint(), QSize(12, 16)); // 11.6 rounded up
    EXPECT_EQ(BlockLetter(Letter::rungs, 40).sizeHint(), QSize(30, 40));
}

TEST(BlockLetterTest, ShapesFollowTheStrokeAndBandMeasures)
{
    EXPECT_EQ(BlockLetter::mainShape(Letter::flag).boundingRect(), QRectF(0, 0, 290, 400));
    EXPECT_EQ(BlockLetter::accentShape(Letter::flag).boundingRect(), QRectF(0, 158, 220, 84));
    EXPECT_EQ(BlockLetter::accentShape(Letter::rungs).boundingRect(), QRectF(0, 158, 210, 84));
    EXPECT_TRUE(BlockLetter::erasedShape(Letter::flag).isEmpty());
    EXPECT_TRUE(BlockLetter::erasedShape(Letter::rungs).isEmpty());

    // The peak's counter: base corners 112 in from each end, apex at y 224.
    EXPECT_EQ(BlockLetter::erasedShape(Letter::peak).toFillPolygon(),
              QPolygonF({{112, 400}, {200, 224}, {288, 400}, {112, 400}}));
    // The band's corners lie on the outer sides.
    EXPECT_EQ(BlockLetter::accentShape(Letter::peak).toFillPolygon(),
              QPolygonF({{121, 158}, {279, 158}, {321, 242}, {79, 242}, {121, 158}}));

    // rungs has no stem: the middle-left between the bars is empty.
    const QPainterPath rungs = BlockLetter::mainShape(Letter::rungs);
    EXPECT_TRUE(rungs.contains(QPointF(150, 40)));
    EXPECT_TRUE(rungs.contains(QPointF(150, 360)));
    EXPECT_FALSE(rungs.contains(QPointF(40, 120)));
    const QPainterPath flag = BlockLetter::mainShape(Letter::flag);
    EXPECT_TRUE(flag.contains(QPointF(40, 300)));
    EXPECT_FALSE(flag.contains(QPointF(200, 300)));
}

TEST(BlockLetterTest, PaintingClearsTheCounterButNotWhatLiesBeneath)
{
    // At height 400 one design unit is one pixel.
    const QColor background(30, 60, 200);
    const QColor main(0, 255, 77);
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    {
        QPainter painter(&image);
        BlockLetter::paint(painter, Letter::peak, QPointF(0, 0), 400, main);
    }
    EXPECT_TRUE(near(image.pixelColor(200, 100), main)) << "body above the band";
    EXPECT_TRUE(near(image.pixelColor(60, 380), main)) << "left leg";
    EXPECT_TRUE(near(image.pixelColor(200, 200), Color::warningOrange())) << "band";
    EXPECT_TRUE(near(image.pixelColor(200, 235), Color::warningOrange())) << "band covers the counter's tip";
    EXPECT_TRUE(near(image.pixelColor(200, 330), background)) << "counter shows what lies beneath";
    EXPECT_TRUE(near(image.pixelColor(20, 20), background)) << "outside the triangle";

    image.fill(background);
    {
        QPainter painter(&image);
        BlockLetter::paint(painter, Letter::flag, QPointF(10, 0), 200, main); // u = 0.5
    }
    EXPECT_TRUE(near(image.pixelColor(10 + 20, 150), main)) << "stem";
    EXPECT_TRUE(near(image.pixelColor(10 + 100, 20), main)) << "top bar";
    EXPECT_TRUE(near(image.pixelColor(10 + 100, 100), Color::warningOrange())) << "middle bar";
    EXPECT_TRUE(near(image.pixelColor(10 + 130, 100), background)) << "middle bar ends at W - 70";
    EXPECT_TRUE(near(image.pixelColor(10 + 100, 170), background));
}

TEST(BlockTextLayoutTest, MeasuresScaleWithTheSize)
{
    EXPECT_DOUBLE_EQ(BlockText::spacing(16), 2.5);
    EXPECT_DOUBLE_EQ(BlockText::gapWidth(16), 6.0);
    EXPECT_DOUBLE_EQ(BlockText::spacing(12), 1.875);
    EXPECT_DOUBLE_EQ(BlockText::gapWidth(12), 4.5);
}

TEST(BlockTextLayoutTest, GlyphsStandOnTheBaselineAsTallAsACapital)
{
    for (qreal size : {12.0, 16.0}) {
        const qreal s = BlockText::spacing(size);
        const qreal cap = QFontMetricsF(Theme::systemFont(size, QFont::DemiBold)).capHeight();
        ASSERT_GT(cap, 0);
        EXPECT_DOUBLE_EQ(BlockText::glyphHeight(size), cap);

        const BlockText::Layout row = BlockText::layout(QStringLiteral("Dunmere"), size);
        ASSERT_EQ(row.cells.size(), 4);
        const QFontMetricsF metrics(BlockText::pieceFont(size, QStringLiteral("DUNM")));
        EXPECT_DOUBLE_EQ(row.baseline, metrics.ascent());
        EXPECT_DOUBLE_EQ(row.size.height(), metrics.ascent() + metrics.descent());

        const QRectF dunm = row.cells[0].frame;
        const QRectF e1 = row.cells[1].frame;
        const QRectF r = row.cells[2].frame;
        const QRectF e2 = row.cells[3].frame;
        EXPECT_EQ(dunm.left(), 0);
        EXPECT_DOUBLE_EQ(dunm.width(), metrics.horizontalAdvance(QStringLiteral("DUNM")));
        // A glyph: s after the run, as tall as a capital, its bottom on the baseline.
        EXPECT_DOUBLE_EQ(e1.left(), dunm.right() + s);
        EXPECT_DOUBLE_EQ(e1.height(), cap);
        EXPECT_DOUBLE_EQ(e1.bottom(), row.baseline);
        EXPECT_DOUBLE_EQ(e1.width(), cap / 400 * 300);
        // Its trailing margin s, then the row's spacing s.
        EXPECT_DOUBLE_EQ(r.left(), e1.right() + 2 * s);
        EXPECT_DOUBLE_EQ(e2.left(), r.right() + s);
        EXPECT_DOUBLE_EQ(row.size.width(), e2.right() + s);
    }
}

TEST(BlockTextLayoutTest, GapsAndNeighbouringGlyphs)
{
    const qreal size = 16;
    const BlockText::Layout row = BlockText::layout(QStringLiteral("A  AE"), size);
    ASSERT_EQ(row.cells.size(), 5);
    const QRectF a = row.cells[0].frame;
    const QRectF gap1 = row.cells[1].frame;
    const QRectF gap2 = row.cells[2].frame;
    const QRectF a2 = row.cells[3].frame;
    const QRectF e = row.cells[4].frame;
    EXPECT_DOUBLE_EQ(gap1.left(), a.right() + 5.0);
    EXPECT_DOUBLE_EQ(gap1.width(), 6.0);
    EXPECT_DOUBLE_EQ(gap2.left(), gap1.right() + 2.5);
    EXPECT_DOUBLE_EQ(a2.left(), gap2.right() + 2.5);
    // Two glyphs in a row: only the first one's margin and the row's spacing between them.
    EXPECT_DOUBLE_EQ(e.left(), a2.right() + 5.0);
    // Glyphs alone: the row is as tall as a capital.
    EXPECT_DOUBLE_EQ(row.size.height(), BlockText::glyphHeight(size));
    EXPECT_DOUBLE_EQ(row.baseline, BlockText::glyphHeight(size));

    const BlockText::Layout empty = BlockText::layout(QString(), size);
    EXPECT_TRUE(empty.cells.isEmpty());
    EXPECT_EQ(empty.size, QSizeF(0, 0));
}

TEST(BlockTextLayoutTest, TextIsSemiboldWithTrackingExceptALoneG)
{
    const QFont run = BlockText::pieceFont(16, QStringLiteral("GO"));
    EXPECT_EQ(run.weight(), QFont::DemiBold);
    EXPECT_EQ(run.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_DOUBLE_EQ(run.letterSpacing(), 2.5);
    EXPECT_FALSE(QFontInfo(run).fixedPitch()) << "the sans font in both looks";
    EXPECT_EQ(BlockText::pieceFont(16, QStringLiteral("G")).weight(), QFont::Medium);

    // Tracking widens the run.
    QFont plain = run;
    plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    EXPECT_NEAR(QFontMetricsF(run).horizontalAdvance(QStringLiteral("GO")),
                QFontMetricsF(plain).horizontalAdvance(QStringLiteral("GO")) + 2 * 2.5, 0.01);
}

class BlockTextWidgetTest : public ThemedFixture
{
protected:
    // Renders the title inside a themed window and returns the title's own pixels.
    QImage render(const QString& title, bool dropGlow = false)
    {
        QWidget window;
        themedWindow(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        auto* block = new BlockText(title, 16);
        layout->addWidget(block);
        window.resize(window.sizeHint());
        window.show();
        QCoreApplication::processEvents();
        m_hadGlow = block->graphicsEffect() != nullptr;
        if (dropGlow)
            block->setGraphicsEffect(nullptr);

        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        window.render(&image);
        return image;
    }

    bool m_hadGlow = false;
};

TEST_F(BlockTextWidgetTest, DosTitleIsPhosphorWithOrangeBandsAndAGlow)
{
    const QImage image = render(QStringLiteral("Dunmere"));
    EXPECT_TRUE(m_hadGlow);
    const int green = countPixels(image, [](QColor c) { return near(c, Color::phosphor(), 4); });
    const int orange = countPixels(image, [](QColor c) { return near(c, Color::warningOrange(), 4); });
    EXPECT_GT(green, 50);
    EXPECT_GT(orange, 10) << "the glyphs' middle bands";
    // Every lit pixel is green or orange, or the glow's dimmer green: nothing of another hue.
    const int foreign = countPixels(image, [](QColor c) {
        const bool black = c.red() < 8 && c.green() < 8 && c.blue() < 8;
        const bool greenish = c.green() >= c.red() && c.green() >= c.blue();
        const bool orangeish = c.red() > c.green() && c.green() > c.blue();
        return !black && !greenish && !orangeish;
    });
    EXPECT_EQ(foreign, 0);
    // The glow: green light around the letters, where the bare title leaves black.
    const auto lit = [](QColor c) { return c.green() > 6; };
    const int withGlow = countPixels(image, lit);
    const int bare = countPixels(render(QStringLiteral("Dunmere"), true), lit);
    EXPECT_GT(withGlow, bare + bare / 5);
}

TEST_F(BlockTextWidgetTest, ProTitleTakesTheForegroundColourWithoutGlow)
{
    setTheme(QStringLiteral("pro"));
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::WindowText, QColor(200, 0, 0));
    palette.setColor(QPalette::Window, Qt::white);
    QGuiApplication::setPalette(palette);
    const QImage image = render(QStringLiteral("Dunmere"));
    QGuiApplication::setPalette(QPalette());

    EXPECT_FALSE(m_hadGlow);
    EXPECT_GT(countPixels(image, [](QColor c) { return near(c, QColor(200, 0, 0), 4); }), 50);
    EXPECT_GT(countPixels(image, [](QColor c) { return near(c, Color::warningOrange(), 4); }), 10);
    EXPECT_EQ(countPixels(image, [](QColor c) { return near(c, Color::phosphor(), 60); }), 0);
}

TEST_F(BlockTextWidgetTest, SwitchingTheThemeRestylesAShownTitle)
{
    BlockText block(QStringLiteral("Settings"), 16);
    EXPECT_NE(block.graphicsEffect(), nullptr);
    setTheme(QStringLiteral("pro"));
    EXPECT_EQ(block.graphicsEffect(), nullptr);
    setTheme(QStringLiteral("dos"));
    EXPECT_NE(block.graphicsEffect(), nullptr);
}

TEST_F(BlockTextWidgetTest, SizeAndAccessibleName)
{
    BlockText block(QStringLiteral("Safe mode"), 12);
    const QSizeF row = BlockText::layout(QStringLiteral("Safe mode"), 12).size;
    EXPECT_EQ(block.sizeHint(), QSize(qCeil(row.width()), qCeil(row.height())));
    EXPECT_EQ(block.accessibleName(), u"Safe mode") << "the caller's case, not upper-cased";
    EXPECT_EQ(block.titleSize(), 12);

    BlockText empty(QString(), 16);
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(empty.accessibleName().isEmpty());

    block.setText(QStringLiteral("Models"));
    EXPECT_EQ(block.accessibleName(), u"Models");

    std::unique_ptr<BlockText> heading(BlockText::sectionHeading(QStringLiteral("Home bases")));
    EXPECT_EQ(heading->titleSize(), 12);
    const QSizeF headingRow = BlockText::layout(QStringLiteral("Home bases"), 12).size;
    EXPECT_EQ(heading->sizeHint().height(), qCeil(headingRow.height()) + 2);
}

TEST(BlockTitleTest, GivesTheScreenItsTitleAndAPrincipalItem)
{
    QWidget screen;
    EXPECT_EQ(BlockTitle::of(&screen), std::nullopt);
    EXPECT_EQ(BlockTitle::principalItem(&screen), nullptr);

    BlockTitle::apply(&screen, QStringLiteral("Models"));
    EXPECT_EQ(screen.windowTitle(), u"Models");
    EXPECT_EQ(BlockTitle::of(&screen), QStringLiteral("Models"));
    std::unique_ptr<BlockText> item(BlockTitle::principalItem(&screen));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), u"Models");
    EXPECT_EQ(item->titleSize(), 16);
}
