// The chat rows' text drawing: the same pixels as eliding the text to the box and drawing the result
// with QPainter::drawText, for text that fits, text that just does not, and text drawText reads
// specially.
#include "session/RowStyle.h"

#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct RowTextCase
{
    const char* name;
    QString text;
    QFont font;
    // The box's width as the text's own advance plus this much (negative: narrower than the text);
    // or, when widthOfText is false, this width itself.
    qreal width;
    bool widthOfText = true;
    QPointF topLeft = {4, 3};
    qreal height = 20;
    bool elideLeft = false;
    qreal scale = 1;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

QFont trackedRowFont(QFont font)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

QList<RowTextCase> rowTextCases()
{
    const QFont mono = Theme::font(ThemeMode::dos, 13, false);
    const QFont monoBold = Theme::font(ThemeMode::dos, 15, true);
    const QFont sans = Theme::font(ThemeMode::pro, 13, false);
    const QFont sansBold = Theme::font(ThemeMode::pro, 15, true);
    const QFont small = Theme::font(ThemeMode::dos, 10, false);
    const QString title = QStringLiteral("Fix the flaky login test, part 12");
    const QString path = QStringLiteral("/home/ada/src/billing-service");
    return {
        {"room to spare", title, monoBold, 40},
        {"exactly as wide", title, monoBold, 0},
        {"a 64th narrower", title, monoBold, -1.0 / 64},
        {"half a pixel narrower", path, mono, -0.5, true, {4, 3}, 20, true},
        {"proportional, exactly as wide", title, sansBold, 0},
        {"proportional, a pixel narrower", title, sans, -1},
        {"box between pixels", path, sans, 3.3, true, {2.6, 7.45}, 17.3},
        {"box lower than a line", title, monoBold, 10, true, {4, 3}, 8},
        {"tracked", QStringLiteral("AUTO"), trackedRowFont(mono), 1},
        {"tracked, too narrow", QStringLiteral("AUTO"), trackedRowFont(mono), -1},
        {"right to left", QStringLiteral("תיקון הבדיקה"), sans, 2},
        {"mixed directions", QStringLiteral("Fix תיקון 12"), sans, 0},
        {"trailing space", title + u' ', mono, -0.2},
        {"accents and a symbol", QStringLiteral("Re\u0301sume\u0301 \u2387 main \u2014 \U0001F680"), sans, 0},
        {"small type, between pixels", path, small, 0.4, true, {1.5, 0.5}, 13.7},
        {"one character, too wide", QStringLiteral("W"), monoBold, 4, false},
        {"mnemonic mark", QStringLiteral("Tom & Jerry"), mono, 0},
        {"tab and line break", QStringLiteral("one\ttwo\nthree"), mono, 0},
        {"empty", QString(), mono, 30, false},
        {"scaled painter", path, mono, 0, true, {4, 3}, 20, false, 2},
        {"right-to-left painter", path, mono, 30, true, {4, 3}, 20, false, 1, Qt::RightToLeft},
    };
}

QImage rowCanvas()
{
    QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

QRectF rowBoxFor(const RowTextCase& c)
{
    const qreal width = c.widthOfText ? QFontMetricsF(c.font).horizontalAdvance(c.text) + c.width : c.width;
    return {c.topLeft, QSizeF(width, c.height)};
}

TEST(RowStyleTest, TextIsDrawnAsElidingThenDrawingItWould)
{
    const QColor colour(0, 255, 77);
    for (const RowTextCase& c : rowTextCases()) {
        SCOPED_TRACE(c.name);
        const QRectF box = rowBoxFor(c);

        QImage drawn = rowCanvas();
        {
            QPainter painter(&drawn);
            painter.scale(c.scale, c.scale);
            painter.setLayoutDirection(c.direction);
            RowStyle::paintText(painter, box, c.text, c.font, colour, c.elideLeft);
        }

        QImage expected = rowCanvas();
        {
            QPainter painter(&expected);
            painter.scale(c.scale, c.scale);
            painter.setLayoutDirection(c.direction);
            painter.setFont(c.font);
            painter.setPen(colour);
            const QString shown = QFontMetricsF(c.font).elidedText(
                c.text, c.elideLeft ? Qt::ElideLeft : Qt::ElideRight, box.width());
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }

        EXPECT_TRUE(drawn == expected) << "differs from eliding, then drawing";
        if (!c.text.isEmpty()) {
            EXPECT_FALSE(drawn == rowCanvas()) << "nothing was drawn";
        }
    }
}

} // namespace
