#include "ui/FontHeights.h"

#include "platform/MemoryKeyValueStore.h"

#include <QFontMetrics>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <memory>

namespace {

QFont fontOf(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

FontHeights::Height measured(const QFont& font)
{
    return {QFontMetricsF(font).height(), QFontMetrics(font).height()};
}

// One run of the app against the store: its start-up ends when the test says so.
struct AppRun
{
    explicit AppRun(KeyValueStore& store) : heights(&store)
    {
        heights.standInUntil([this](std::function<void()> over) { startUpOver = std::move(over); });
        heights.whenCorrected(&context, [this] { ++corrections; });
    }

    FontHeights heights;
    QObject context;
    std::function<void()> startUpOver;
    int corrections = 0;
};

// Writes the heights of every kept font as another desktop's fonts would have measured them.
void keepOtherHeights(KeyValueStore& store)
{
    QVariantMap kept = store.value(FontHeights::key()).toMap();
    for (QVariant& height : kept)
        height = QVariantList{40.5, qint64(40)};
    store.setValue(FontHeights::key(), kept);
}

} // namespace

TEST(FontHeightsTest, WithoutAStartUpEveryHeightIsMeasuredAndNoneKept)
{
    MemoryKeyValueStore store;
    FontHeights heights(&store);
    for (const QFont& font : {fontOf(11, QFont::DemiBold), fontOf(14, QFont::Bold)})
        EXPECT_EQ(heights.of(font), measured(font));
    EXPECT_FALSE(store.value(FontHeights::key()).isValid());
}

TEST(FontHeightsTest, ARunStartsWithTheHeightsTheRunBeforeMeasured)
{
    MemoryKeyValueStore store;
    const QFont font = fontOf(11, QFont::DemiBold);
    {
        AppRun first(store);
        EXPECT_EQ(first.heights.of(font), measured(font));
        first.startUpOver();
        EXPECT_EQ(first.corrections, 0);
    }
    ASSERT_TRUE(store.value(FontHeights::key()).isValid());

    keepOtherHeights(store);
    AppRun second(store);
    // Until the first frame is on screen, the kept height stands in, however often it is asked.
    EXPECT_EQ(second.heights.of(font), (FontHeights::Height{40.5, 40}));
    EXPECT_EQ(second.heights.of(font), (FontHeights::Height{40.5, 40}));
    EXPECT_EQ(second.corrections, 0);
    // Then the font is measured once, whoever used the wrong height lays out again, and the next
    // run starts with the right one.
    second.startUpOver();
    EXPECT_EQ(second.corrections, 1);
    EXPECT_EQ(second.heights.of(font), measured(font));

    AppRun third(store);
    EXPECT_EQ(third.heights.of(font), measured(font));
    third.startUpOver();
    EXPECT_EQ(third.corrections, 0);
}

TEST(FontHeightsTest, AFontNotKeptOrKeptUnreadablyIsMeasured)
{
    const QFont kept = fontOf(14, QFont::Bold);
    const QFont other = fontOf(12);
    MemoryKeyValueStore store;
    {
        AppRun first(store);
        first.heights.of(kept);
        first.startUpOver();
    }
    QVariantMap values = store.value(FontHeights::key()).toMap();
    ASSERT_EQ(values.size(), 1);
    for (const QVariant& unreadable :
         {QVariant(QStringLiteral("tall")), QVariant(QVariantList{-3.0, qint64(-3)}),
          QVariant(QVariantList{16.5})}) {
        values.first() = unreadable;
        store.setValue(FontHeights::key(), values);
        AppRun run(store);
        EXPECT_EQ(run.heights.of(kept), measured(kept));
        EXPECT_EQ(run.heights.of(other), measured(other));
        run.startUpOver();
        EXPECT_EQ(run.corrections, 0);
    }
}

TEST(FontHeightsTest, ACorrectionSkipsViewsThatAreGone)
{
    MemoryKeyValueStore store;
    const QFont font = fontOf(11, QFont::DemiBold);
    {
        AppRun first(store);
        first.heights.of(font);
        first.startUpOver();
    }
    keepOtherHeights(store);
    AppRun second(store);
    int goneCalls = 0;
    auto gone = std::make_unique<QObject>();
    second.heights.whenCorrected(gone.get(), [&goneCalls] { ++goneCalls; });
    second.heights.of(font);
    gone.reset();
    second.startUpOver();
    EXPECT_EQ(goneCalls, 0);
    EXPECT_EQ(second.corrections, 1);
}
