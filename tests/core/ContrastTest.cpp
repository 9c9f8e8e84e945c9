#include "core/Contrast.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QColor withAlphaForContrast(QColor colour, float alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

int hueDistance(const QColor& a, const QColor& b)
{
    const int shift = std::abs(a.hsvHue() - b.hsvHue());
    return std::min(shift, 360 - shift);
}

} // namespace

TEST(ContrastTest, RatiosFollowTheGuidelinesFormula)
{
    struct Case
    {
        QColor text;
        QColor background;
        double expected;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.478},
        // Translucent text is laid on the background first: half black on white is mid grey.
        {withAlphaForContrast(Qt::black, 0.5f), Qt::white, 3.977},
        {Qt::white, QColor(0, 122, 255), 4.017},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.name(QColor::HexArgb).toStdString() + " on " + c.background.name().toStdString());
        EXPECT_NEAR(Contrast::ratio(c.text, c.background), c.expected, 0.01);
    }
}

TEST(ContrastTest, ShadingReachesTheTargetInTheSameHue)
{
    struct Case
    {
        QColor text;
        QList<QColor> backgrounds;
    };
    const Case cases[] = {
        // Light backgrounds darken, dark ones lighten; every background must be reached.
        {QColor(255, 149, 0), {QColor(0xef, 0xef, 0xef)}},
        {QColor(0, 122, 255), {QColor(0xef, 0xef, 0xef), Qt::white}},
        {QColor(102, 89, 217), {Qt::black}},
        {QColor(204, 77, 128), {QColor(0x2b, 0x2b, 0x2b), QColor(0x1e, 0x1e, 0x1e)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.name().toStdString());
        ASSERT_LT(Contrast::worstRatio(c.text, c.backgrounds), Contrast::kBody);
        const QColor shaded = Contrast::shadedToReach(c.text, c.backgrounds, Contrast::kBody);
        EXPECT_GE(Contrast::worstRatio(shaded, c.backgrounds), Contrast::kBody);
        EXPECT_LE(hueDistance(shaded, c.text), 4);
    }
    // A colour that already reads is left as it is.
    EXPECT_EQ(Contrast::shadedToReach(Qt::black, {Qt::white}, Contrast::kBody), QColor(Qt::black));
}

TEST(ContrastTest, FadingStopsWhereTextStillReads)
{
    const QList<QColor> light{QColor(0xef, 0xef, 0xef)};
    // A tertiary-label strength of black does not read on a light window: it is made more opaque.
    const QColor faint = Contrast::fadedToReach(Qt::black, 0.26, light, Contrast::kBody);
    EXPECT_GE(Contrast::worstRatio(faint, light), Contrast::kBody);
    EXPECT_LT(faint.alphaF(), 0.7f);
    // A strength that reads already is kept.
    EXPECT_NEAR(Contrast::fadedToReach(Qt::black, 0.8, light, Contrast::kBody).alphaF(), 0.8, 0.005);
}

TEST(ContrastTest, TextOnAFillIsWhicheverOfBlackAndWhiteReadsBetter)
{
    EXPECT_EQ(Contrast::textOn(QColor(0, 122, 255)), QColor(Qt::black));
    EXPECT_EQ(Contrast::textOn(QColor(0, 64, 160)), QColor(Qt::white));
    EXPECT_EQ(Contrast::textOn(QColor(255, 204, 0)), QColor(Qt::black));
    EXPECT_EQ(Contrast::textOn(QColor(28, 28, 30)), QColor(Qt::white));
}
