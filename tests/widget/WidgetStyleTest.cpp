// Every text colour the widget looks define, read against what the widget draws it on: 4.5:1 on a
// light and a dark desktop (pro) and on black (default), with coloured text keeping its hue.
#include "widget/WidgetStyle.h"

#include "core/Contrast.h"
#include "widget/Look.h"
#include "widget/Screen.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct StyleDesktop
{
    const char* name;
    Look look;
    // The desktop palette the pro look takes its colours from; the default look ignores it.
    QPalette palette;
};

QPalette darkStyleDesktop()
{
    QPalette dark;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        dark.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    }
    return dark;
}

StyleDesktop styleDesktopAt(int index)
{
    switch (index) {
    case 0:
        return {"pro on a light desktop", Look{true}, QPalette(QColor(0xef, 0xef, 0xef))};
    case 1:
        return {"pro on a dark desktop", Look{true}, darkStyleDesktop()};
    default:
        return {"default", Look{false}, QPalette()};
    }
}

struct TextPair
{
    std::string what;
    QColor text;
    QColor background;
    // The colour the text was made from, whose hue it keeps; invalid for the grey roles.
    QColor from;
};

QList<TextPair> textPairs(const Look& look)
{
    const QColor background = WidgetStyle::background(look);
    QList<TextPair> pairs{
        {"primary", WidgetStyle::color(StyleRole::primary, look), background, {}},
        {"secondary", WidgetStyle::color(StyleRole::secondary, look), background, {}},
        {"faint", WidgetStyle::color(StyleRole::faint, look), background, {}},
        {"warning", WidgetStyle::textColor(WidgetStyle::systemOrange(), look), background,
         WidgetStyle::systemOrange()},
        {"notice",
         WidgetStyle::noticeText(look),
         Contrast::laidOn(WidgetStyle::noticeFill(), background),
         {}},
    };
    // Each screen's colour titles its sections.
    for (std::size_t i = 0; i < EnumNames<Screen>::names.size(); ++i) {
        const QColor colour = color(static_cast<Screen>(i));
        pairs.append({std::string("heading of ") + EnumNames<Screen>::names[i],
                      WidgetStyle::textColor(colour, look), background, colour});
    }
    return pairs;
}

class WidgetStyleTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { m_saved = QGuiApplication::palette(); }
    void TearDown() override { QGuiApplication::setPalette(m_saved); }

    QPalette m_saved;
};

} // namespace

TEST_P(WidgetStyleTest, EveryTextReadsOnWhatItIsDrawnOn)
{
    const StyleDesktop desktop = styleDesktopAt(GetParam());
    QGuiApplication::setPalette(desktop.palette);
    for (const TextPair& pair : textPairs(desktop.look)) {
        SCOPED_TRACE(std::string(desktop.name) + ": " + pair.what + ", " +
                     pair.text.name(QColor::HexArgb).toStdString() + " on " +
                     pair.background.name(QColor::HexArgb).toStdString());
        EXPECT_GE(Contrast::ratio(pair.text, pair.background), Contrast::kBody);
        if (pair.from.isValid() && pair.text != pair.from) {
            // Shaded towards black or white, never towards another colour.
            const int hueShift = std::abs(pair.text.hsvHue() - pair.from.hsvHue());
            EXPECT_LE(std::min(hueShift, 360 - hueShift), 4);
        }
    }
}

TEST_P(WidgetStyleTest, QuieterRolesStayQuieter)
{
    // Reaching the contrast must not turn the secondary and faint texts into the primary one.
    const StyleDesktop desktop = styleDesktopAt(GetParam());
    QGuiApplication::setPalette(desktop.palette);
    const QColor background = WidgetStyle::background(desktop.look);
    const double primary = Contrast::ratio(WidgetStyle::color(StyleRole::primary, desktop.look), background);
    const double secondary =
        Contrast::ratio(WidgetStyle::color(StyleRole::secondary, desktop.look), background);
    const double faint = Contrast::ratio(WidgetStyle::color(StyleRole::faint, desktop.look), background);
    EXPECT_LT(secondary, primary);
    EXPECT_LE(faint, secondary);
}

INSTANTIATE_TEST_SUITE_P(Looks, WidgetStyleTest, ::testing::Range(0, 3));
