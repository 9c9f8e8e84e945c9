/*
 * Renders one QR code and checks the pixels: a light margin all round, then a square of the right
 * colour for each module.
 */
#include "platform/QrImage.h"

#include <gtest/gtest.h>

TEST(QrImage, DrawsModulesInsideAQuietZone)
{
    const auto code = QrCode::encode("tarnvales://pair?relay=r.example&id=abc");
    ASSERT_TRUE(code);
    const int scale = 6;
    const QImage image = QrImage::render(*code, scale, 4);
    // Four quiet modules on either side add 8 to the size, so 25 modules would give (25 + 8) * 6 =
    // 198 pixels.
    const int side = (code->size() + 8) * scale;
    ASSERT_EQ(image.size(), QSize(side, side));

    const QRgb light = QColor(Qt::white).rgb();
    const QRgb dark = QColor(Qt::black).rgb();
    // The margin is light all round.
    for (int i = 0; i < side; ++i) {
        for (int margin : {0, 4 * scale - 1, side - 4 * scale, side - 1}) {
            EXPECT_EQ(image.pixel(i, margin) & 0xFFFFFF, light & 0xFFFFFF);
            EXPECT_EQ(image.pixel(margin, i) & 0xFFFFFF, light & 0xFFFFFF);
        }
    }
    // Each module is a whole square of its colour.
    for (int y = 0; y < code->size(); ++y) {
        for (int x = 0; x < code->size(); ++x) {
            const QRgb expected = code->module(x, y) ? dark : light;
            const int px = (x + 4) * scale, py = (y + 4) * scale;
            EXPECT_EQ(image.pixel(px, py) & 0xFFFFFF, expected & 0xFFFFFF);
            EXPECT_EQ(image.pixel(px + scale - 1, py + scale - 1) & 0xFFFFFF, expected & 0xFFFFFF);
        }
    }
}
