/*
 * Checks that symbol names turn into visible glyphs of the icon font. A name maps to a code point,
 * which is drawn as an icon; the tests look at both ends, asking the font for the code point and
 * counting or comparing pixels of the rendered icon. Names outside the table fall back to the
 * circle glyph.
 */
#include "platform/Symbols.h"

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Pixels with any ink in a rendered icon.
int inkedPixels(const QIcon& icon, int side = 32)
{
    // The loops below use the image's own width and height, since an icon may return a pixmap of
    // another size than the one asked for.
    const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return inked;
}

} // namespace

TEST(Symbols, EveryKnownNameDrawsAGlyphOfTheIconFont)
{
    const QString family = Symbols::fontFamily();
    // Stops here when the font is missing, as otherwise each name below would fail for the same
    // reason.
    ASSERT_FALSE(family.isEmpty()) << "the Material Design icon font is not installed";
    const QFontMetrics metrics{QFont(family)};
    const QStringList names = Symbols::knownNames();
    // An empty or badly shortened table would let the loop below pass with little or nothing
    // checked.
    ASSERT_GT(names.size(), 100);
    for (const QString& name : names) {
        const QIcon icon = Symbols::icon(name, Qt::black);
        EXPECT_FALSE(icon.isNull()) << name.toStdString();
        // Asks this font itself, because text drawing could quietly take a missing glyph from
        // another font. The UCS-4 form also takes code points above 0xFFFF, which don't fit one
        // QChar.
        EXPECT_TRUE(metrics.inFontUcs4(Symbols::codePoint(name))) << name.toStdString();
        // A non-null icon can still be blank, so ink is counted too: more than 20 of the 1024
        // pixels of a 32 by 32 image.
        EXPECT_GT(inkedPixels(icon), 20) << name.toStdString();
    }
}

TEST(Symbols, TheNamesTheScreensUseAreAllKnown)
{
    // Kept by hand: a name that is missing from this list is not checked here.
    const char* const used[] = {
        "antenna.radiowaves.left.and.right",
        "antenna.radiowaves.left.and.right.circle.fill",
        "antenna.radiowaves.left.and.right.slash",
        "apple.terminal",
        "archivebox",
        "archivebox.fill",
        "arrow.clockwise",
        "arrow.up.circle.fill",
        "arrow.up.right.square",
        "arrow.uturn.backward",
        "calendar",
        "calendar.badge.plus",
        "camera",
        "checkmark",
        "checkmark.circle.fill",
        "chevron.left",
        "chevron.right",
        "circle",
        "clock",
        "clock.fill",
        "desktopcomputer",
        "doc.badge.plus",
        "doc.on.doc",
        "doc.text",
        "doc.text.magnifyingglass",
        "ellipsis",
        "ellipsis.bubble",
        "ellipsis.circle",
        "envelope",
        "envelope.fill",
        "folder",
        "folder.fill",
        "gearshape",
        "gearshape.fill",
        "hand.raised.fill",
        "info.circle",
        "iphone",
        "keyboard",
        "laptopcomputer.and.iphone",
        "link",
        "list.bullet.rectangle.fill",
        "lock",
        "magnifyingglass",
        "map",
        "map.fill",
        "message",
        "message.fill",
        "mic",
        "mic.fill",
        "paperclip",
        "pencil",
        "phone",
        "phone.down",
        "phone.down.fill",
        "photo",
        "photo.badge.plus",
        "pin",
        "pin.fill",
        "pin.slash",
        "plus",
        "rectangle.bottomthird.inset.filled",
        "rectangle.split.1x2",
        "sparkles",
        "square.grid.2x2.fill",
        "stop.circle.fill",
        "sun.max.fill",
        "terminal",
        "terminal.fill",
        "text.badge.star",
        "text.cursor",
        "trash",
        "tray.and.arrow.down",
        "tray.full.fill",
        "waveform",
        "wrench.and.screwdriver.fill",
        "xmark",
        "xmark.circle.fill",
        "1.circle",
        "2.circle",
        "3.circle",
        "bolt.horizontal.circle",
    };
    // EXPECT rather than ASSERT, so one run reports each unknown name and not just the first.
    for (const char* name : used)
        EXPECT_TRUE(Symbols::isKnown(QString::fromLatin1(name))) << name;
}

TEST(Symbols, AnUnknownNameStillDrawsSomething)
{
    const QIcon icon = Symbols::icon(QStringLiteral("no.such.symbol"));
    EXPECT_FALSE(icon.isNull());
    // The fallback is the circle's code point, so a mistyped name shows a plain circle instead of
    // an empty space.
    EXPECT_EQ(Symbols::codePoint(QStringLiteral("no.such.symbol")),
              Symbols::codePoint(QStringLiteral("circle")));
    EXPECT_GT(inkedPixels(icon), 20);
}

TEST(Symbols, DrawsInTheColourAsked)
{
    const QImage image = Symbols::icon(QStringLiteral("checkmark.circle.fill"), QColor(0, 200, 0))
                             .pixmap(32, 32)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    bool sawGreen = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Only fully opaque pixels are compared. Along the smoothed edges the alpha is
            // partial, and rounding there can shift the colour values a little.
            if (qAlpha(p) == 255) {
                EXPECT_EQ(qRed(p), 0);
                EXPECT_EQ(qGreen(p), 200);
                sawGreen = true;
            }
        }
    }
    // Without one opaque pixel the loop would have compared nothing and passed.
    EXPECT_TRUE(sawGreen);
}
