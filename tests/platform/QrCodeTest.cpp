#include "platform/QrCode.h"

#include "support/ProcessMaps.h"

#include <gtest/gtest.h>

#include <future>

namespace {

// The 7 × 7 finder pattern with its light separator, its top-left corner at (x, y).
bool hasFinderAt(const QrCode& code, int x, int y)
{
    for (int dy = 0; dy < 7; ++dy) {
        for (int dx = 0; dx < 7; ++dx) {
            const bool ring = dx == 0 || dx == 6 || dy == 0 || dy == 6;
            const bool centre = dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4;
            if (code.module(x + dx, y + dy) != (ring || centre))
                return false;
        }
    }
    return true;
}

} // namespace

TEST(QrCode, TheEncoderLoadsWithTheFirstCodeOnAnyThread)
{
    EXPECT_FALSE(mappedHere("dunmere_qrcode"));
    EXPECT_FALSE(mappedHere("libqrencode"));
    // Codes are made on worker threads too; several first codes at once load the module once and
    // agree.
    std::vector<std::future<std::optional<QrCode>>> codes;
    for (int i = 0; i < 4; ++i)
        codes.push_back(
            std::async(std::launch::async, [] { return QrCode::encode("tarnvales://pair?id=1"); }));
    std::vector<std::optional<QrCode>> made;
    for (auto& code : codes)
        made.push_back(code.get());
    EXPECT_TRUE(mappedHere("dunmere_qrcode"));
    for (const std::optional<QrCode>& code : made) {
        ASSERT_TRUE(code);
        // 21 bytes need version 2 at level M.
        ASSERT_EQ(code->size(), 25);
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x < 25; ++x)
                ASSERT_EQ(code->module(x, y), made.front()->module(x, y)) << x << "," << y;
        }
    }
}

TEST(QrCode, HasFinderPatternsInThreeCorners)
{
    const auto code =
        QrCode::encode("tarnvales://pair?name=Desk&relay=relay.example:8443&id=0a1b2c&token=abc");
    ASSERT_TRUE(code);
    const int n = code->size();
    EXPECT_EQ((n - 17) % 4, 0);
    EXPECT_TRUE(hasFinderAt(*code, 0, 0));
    EXPECT_TRUE(hasFinderAt(*code, n - 7, 0));
    EXPECT_TRUE(hasFinderAt(*code, 0, n - 7));
    EXPECT_FALSE(hasFinderAt(*code, n - 7, n - 7));
    // The separators around the finders are light.
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(code->module(7, i));
        EXPECT_FALSE(code->module(i, 7));
        EXPECT_FALSE(code->module(n - 8, i));
        EXPECT_FALSE(code->module(i, n - 8));
    }
    EXPECT_FALSE(code->module(-1, 0));
    EXPECT_FALSE(code->module(n, n));
}

TEST(QrCode, SizeFollowsPayloadAtLevelMInByteMode)
{
    struct Case
    {
        QByteArray data;
        int size;
    };
    const Case cases[] = {
        // Version 1 holds 14 bytes at level M (17 at L), so 15 bytes need version 2.
        {QByteArray(14, 'a'), 21},
        {QByteArray(15, 'a'), 25},
        // Digits are still bytes: numeric mode would fit 20 digits into version 1.
        {"12345678901234567890", 25},
        {QByteArray(200, 'z'), 57},
    };
    for (const Case& c : cases) {
        const auto code = QrCode::encode(c.data);
        ASSERT_TRUE(code) << c.data.size();
        EXPECT_EQ(code->size(), c.size) << c.data.constData();
    }
}

TEST(QrCode, RefusesEmptyAndOversizedData)
{
    EXPECT_FALSE(QrCode::encode(QByteArray()));
    // Version 40 at level M holds 2331 bytes.
    EXPECT_TRUE(QrCode::encode(QByteArray(2331, 'x')));
    EXPECT_FALSE(QrCode::encode(QByteArray(2332, 'x')));
}
