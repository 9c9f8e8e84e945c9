#include "core/SeenTimes.h"

#include "platform/FileKeyValueStore.h"
#include "platform/MemoryKeyValueStore.h"
#include "platform/StoredValue.h"
#include "support/FakeWidgetCenter.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class SeenTimesTest : public ::testing::Test
{
protected:
    SeenTimesTest()
    {
        KeyValueStore::setStandard(&m_defaults);
        KeyValueStore::setGroup(&m_group);
        WidgetCenter::setShared(&m_widgets);
    }
    ~SeenTimesTest() override
    {
        WidgetCenter::setShared(nullptr);
        TempHome::resetSharedStores();
    }

    double nowSeconds() { return m_clock->nowMs() / 1000.0; }

    TempHome m_home;
    ScopedManualScheduler m_clock;
    MemoryKeyValueStore m_defaults;
    MemoryKeyValueStore m_group;
    FakeWidgetCenter m_widgets;
};

TEST_F(SeenTimesTest, TheFirstMarkCreatesTheRecordInBothStoresAndReloadsBothWidgetKinds)
{
    m_clock->setNow(QDateTime::fromMSecsSinceEpoch(1'800'000'000'250, Qt::UTC));
    markSeen(QStringLiteral("abc"));
    const QVariantMap expected{{QStringLiteral("abc"), 1'800'000'000.25}};
    EXPECT_TRUE(StoredValue::identical(m_defaults.value(QStringLiteral("seenAt")), expected));
    EXPECT_TRUE(StoredValue::identical(m_group.value(QStringLiteral("seenAt")), expected));
    EXPECT_EQ(m_widgets.reloads(),
              (QStringList{QStringLiteral("TarnvalesWidget"), QStringLiteral("TarnvalesStack")}));
}

TEST_F(SeenTimesTest, MarkingAgainKeepsOneEntryWithTheLaterTime)
{
    markSeen(QStringLiteral("laptop/42"));
    const double first = nowSeconds();
    m_clock->advance(90s);
    markSeen(QStringLiteral("laptop/42"));
    const QVariantMap seen = *m_defaults.map(QStringLiteral("seenAt"));
    EXPECT_EQ(seen.size(), 1);
    EXPECT_DOUBLE_EQ(seen.value(QStringLiteral("laptop/42")).toDouble(), first + 90);
    EXPECT_EQ(m_widgets.reloads().size(), 4);
}

TEST_F(SeenTimesTest, TheGroupCopyIsReplacedWholeByTheStandardOne)
{
    m_defaults.setValue(QStringLiteral("seenAt"), QVariantMap{{QStringLiteral("a"), 1.0}});
    m_group.setValue(QStringLiteral("seenAt"),
                     QVariantMap{{QStringLiteral("stale"), 5.0}, {QStringLiteral("a"), 0.5}});
    markSeen(QStringLiteral("b"));
    EXPECT_TRUE(StoredValue::identical(m_group.value(QStringLiteral("seenAt")),
                                       m_defaults.value(QStringLiteral("seenAt"))));
    EXPECT_EQ(m_group.map(QStringLiteral("seenAt"))->keys(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(SeenTimesTest, ADictionaryHoldingANonNumberIsReadAsEmpty)
{
    struct Case
    {
        const char* name;
        QVariant stored;
    };
    const Case cases[] = {
        {"one text value",
         QVariantMap{{QStringLiteral("a"), 1.0}, {QStringLiteral("b"), QStringLiteral("x")}}},
        {"a Boolean value", QVariantMap{{QStringLiteral("a"), true}}},
        {"not a dictionary", QVariantList{1.0}},
        {"text", QStringLiteral("{}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_defaults.setValue(QStringLiteral("seenAt"), c.stored);
        m_defaults.setValue(QStringLiteral("deskSyncedAt"), c.stored);
        EXPECT_EQ(deskSyncedAt(QStringLiteral("a")), 0.0);
        markSeen(QStringLiteral("chat"));
        EXPECT_EQ(m_defaults.map(QStringLiteral("seenAt"))->keys(), QStringList{QStringLiteral("chat")});
        setDeskSyncedAt(7, QStringLiteral("chat"));
        EXPECT_EQ(m_defaults.map(QStringLiteral("deskSyncedAt"))->keys(),
                  QStringList{QStringLiteral("chat")});
    }
}

TEST_F(SeenTimesTest, DeskMarksAreKeptPerChatInTheStandardDefaultsOnly)
{
    EXPECT_EQ(deskSyncedAt(QStringLiteral("never")), 0.0);
    setDeskSyncedAt(1'700'000'000'123.0, QStringLiteral("a"));
    setDeskSyncedAt(5.0, QStringLiteral("mac2/b"));
    EXPECT_EQ(deskSyncedAt(QStringLiteral("a")), 1'700'000'000'123.0);
    EXPECT_EQ(deskSyncedAt(QStringLiteral("mac2/b")), 5.0);
    // Integers stored by an older writer still count as numbers.
    m_defaults.setValue(QStringLiteral("deskSyncedAt"), QVariantMap{{QStringLiteral("a"), 12}});
    EXPECT_EQ(deskSyncedAt(QStringLiteral("a")), 12.0);
    EXPECT_FALSE(m_group.contains(QStringLiteral("deskSyncedAt")));
    EXPECT_TRUE(m_widgets.reloads().isEmpty());
}

TEST(SeenTimes, DeviceIdIsMadeOnceAndKeptAcrossLaunches)
{
    TempHome home;
    const QString id = deviceId();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(id)
            .hasMatch())
        << qPrintable(id);
    EXPECT_EQ(deviceId(), id);

    // A new launch reads the same file.
    TempHome::resetSharedStores();
    EXPECT_EQ(deviceId(), id);

    // Removing the key makes the next call create a new one.
    KeyValueStore::standard().remove(QStringLiteral("deviceId"));
    const QString fresh = deviceId();
    EXPECT_NE(fresh, id);
    EXPECT_EQ(deviceId(), fresh);
}

} // namespace
