#pragma once

#include <QColor>
#include <QFont>

struct Look;

// The three style roles every widget text and some shapes take.
enum class StyleRole
{
    primary,
    secondary,
    faint,
};

// Colours and type of the two widget looks. The pro look takes the desktop's own palette (its
// label colours and window background) and sans type; the default look draws in the widgets' own
// phosphor green on black, in monospaced type.
class WidgetStyle
{
public:
    WidgetStyle() = delete;

    // sRGB (0, 1, 0.3), made once on first use.
    static QColor phosphor();

    // Text in a role, reaching Contrast::kBody against background(look): primary is the look's
    // text colour, secondary and faint are it faded (to a secondary and a tertiary label's
    // strength), though never so far that they stop reading.
    static QColor color(StyleRole role, const Look& look);
    // Behind the whole widget: the window background (pro) or black.
    static QColor background(const Look& look);
    // colour (a screen's colour, the warning orange) for text drawn on background(look): darkened
    // (pro on a light desktop) or lightened (on a dark one) in its own hue until it reads there.
    static QColor textColor(const QColor& colour, const Look& look);
    // Dividers, the widget's edge and unlit markers: the faint role at its own strength, as lines
    // and dots carry no text to read.
    static QColor lineColor(const Look& look);
    // The band a passing notice is shown on, over the widget, and the text written on it.
    static QColor noticeFill();
    static QColor noticeText(const Look& look);

    // Text type of the look at a size in design points: the desktop's sans type (pro) or a
    // monospaced one (default).
    static QFont font(const Look& look, qreal size, QFont::Weight weight);
    // The sans type whatever the look (symbols and arrows keep it).
    static QFont systemFont(qreal size, QFont::Weight weight);

    // The platform colours the widgets name, the same in both looks.
    static QColor systemRed();
    static QColor systemYellow();
    static QColor systemGreen();
    static QColor systemOrange();
    static QColor systemBlue();
};
