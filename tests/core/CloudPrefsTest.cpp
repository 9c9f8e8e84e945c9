/*
 * Tests the mirror that keeps ten preferences equal between the local defaults and a synced cloud
 * store, with in-memory stores in place of the real ones. CloudPrefs::start() pulls synced values
 * down, pushes local-only values up and then watches both sides: a local write pushes, an external
 * cloud change pulls. A pull that replaced something is announced once through the notifier, with
 * the keys it changed. CloudStorage wraps single keys with a type and a fallback on top of this.
 * Values set before start() are not mirrored yet, which many tests use to set up differences.
 */
#include "core/CloudPrefs.h"

#include "core/CloudPrefsModel.h"
#include "core/CloudStorage.h"
#include "platform/MemoryCloudKeyValueStore.h"
#include "platform/MemoryKeyValueStore.h"
#include "platform/StoredValue.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString kTiles = QStringLiteral("missionBarTiles");
const QString kHidden = QStringLiteral("missionBarHidden");
const QString kSide = QStringLiteral("missionBarSide");
const QString kRows = QStringLiteral("agentRowOrder");
const QString kTheme = QStringLiteral("themeMode");
const QString kBrowser = QStringLiteral("links.browser.v2");
const QString kHomeBases = QStringLiteral("homeBases");

class CloudPrefsTest : public ::testing::Test
{
protected:
    // The shared pointers are set first, so the reset and all later calls work on this test's
    // stores. The spy is already connected, because members are initialised before the body, so
    // the reset has to leave the notifier object in place.
    CloudPrefsTest()
    {
        KeyValueStore::setStandard(&m_defaults);
        KeyValueStore::setGroup(&m_group);
        CloudKeyValueStore::setShared(&m_cloud);
        CloudPrefs::resetForTesting();
    }
    // Runs while the memory stores still exist: the mirror lets go and the shared stores are reset
    // before the members they pointed to are destroyed.
    ~CloudPrefsTest() override
    {
        CloudPrefs::resetForTesting();
        TempHome::resetSharedStores();
    }

    // Every announcement of "CloudPrefs.changed" so far.
    QList<QStringList> announced() const
    {
        QList<QStringList> out;
        for (const QList<QVariant>& call : m_changed)
            out.append(call.at(0).toStringList());
        return out;
    }

    TempHome m_home;
    MemoryKeyValueStore m_defaults;
    MemoryKeyValueStore m_group;
    MemoryCloudKeyValueStore m_cloud;
    QSignalSpy m_changed{CloudPrefs::notifier(), &CloudPrefsNotifier::changed};
};

TEST_F(CloudPrefsTest, TheSyncedKeysAreTheTenPreferences)
{
    // The order is part of the contract, not just the content: the tests below expect an
    // announcement to name its keys in this order.
    EXPECT_EQ(CloudPrefs::syncedKeyList(),
              (QStringList{kTiles, kHidden, kSide, kRows, QStringLiteral("unpinnedShells"),
                           QStringLiteral("defaultAutoMode"), kTheme, kBrowser, QStringLiteral("voiceBases"),
                           kHomeBases}));
    EXPECT_EQ(CloudPrefs::syncedKeys().size(), 10);
}

TEST_F(CloudPrefsTest, AtLaunchTheSyncedValueWinsAndLocalOnlyValuesGoUp)
{
    m_defaults.setValue(kTheme, QStringLiteral("dos")); // differs: synced value wins
    m_cloud.setValue(kTheme, QStringLiteral("pro"));
    m_defaults.setValue(kRows, QStringLiteral("a,b"));     // local only: pushed up
    m_cloud.setValue(kHomeBases, QByteArray("[]"));        // synced only: pulled down
    m_defaults.setValue(kBrowser, QStringLiteral("edge")); // same on both: untouched
    m_cloud.setValue(kBrowser, QStringLiteral("edge"));
    m_defaults.setValue(QStringLiteral("drafts"), QVariantMap()); // not synced: stays local

    CloudPrefs::start();

    EXPECT_EQ(m_cloud.synchronizeCount(), 1);
    EXPECT_EQ(m_defaults.string(kTheme), QStringLiteral("pro"));
    EXPECT_EQ(m_cloud.string(kTheme), QStringLiteral("pro"));
    EXPECT_EQ(m_cloud.string(kRows), QStringLiteral("a,b"));
    EXPECT_EQ(m_defaults.bytes(kHomeBases), QByteArray("[]"));
    EXPECT_FALSE(m_cloud.contains(QStringLiteral("drafts")));
    // One pull makes one announcement for both replaced keys. The rows key is not in it, since it
    // was only pushed up and its local value did not change.
    ASSERT_EQ(m_changed.count(), 1);
    EXPECT_EQ(announced().at(0), (QStringList{kTheme, kHomeBases}));
}

TEST_F(CloudPrefsTest, APullOfSeveralKeysKeepsEverySyncedValue)
{
    // Pulling the first key writes the defaults, which asks for a push; that push must not send
    // the old local values of the keys still to be pulled.
    m_defaults.setValue(kTiles, QStringLiteral("old-tiles"));
    m_defaults.setValue(kRows, QStringLiteral("old-rows"));
    m_defaults.setValue(kTheme, QStringLiteral("dos"));
    m_cloud.setValue(kTiles, QStringLiteral("new-tiles"));
    m_cloud.setValue(kRows, QStringLiteral("new-rows"));
    m_cloud.setValue(kTheme, QStringLiteral("pro"));
    CloudPrefs::start();
    // Equality alone would not be enough: if a stale push had overwritten the cloud, both stores
    // would agree on the old value. The second check rules that out.
    for (const QString& key : {kTiles, kRows, kTheme}) {
        EXPECT_EQ(m_defaults.value(key), m_cloud.value(key)) << qPrintable(key);
        EXPECT_FALSE(m_defaults.string(key)->startsWith(QStringLiteral("old"))) << qPrintable(key);
    }
    EXPECT_EQ(announced(), (QList<QStringList>{{kTiles, kRows, kTheme}}));
}

TEST_F(CloudPrefsTest, APullWithNothingNewWritesAndAnnouncesNothing)
{
    m_defaults.setValue(kSide, 1);
    m_cloud.setValue(kSide, 1);
    m_defaults.setValue(kHidden, true);
    m_cloud.setValue(kHidden, qint64(1)); // equal as numbers
    CloudPrefs::start();
    // Created after start(), so it counts only the writes of the explicit pull. The Boolean true
    // and the integer 1 must compare as equal, or this pull would rewrite the hidden key.
    QSignalSpy writes(&m_defaults, &KeyValueStore::changed);
    CloudPrefs::pullFromCloud(CloudPrefs::syncedKeyList());
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(m_changed.count(), 0);
}

TEST_F(CloudPrefsTest, ExternalChangesPullOnlySyncedKeys)
{
    CloudPrefs::start();
    struct Case
    {
        const char* name;
        QVariantMap remote;
        bool listKeys;
        QList<QStringList> expected;
    };
    // The rows share one pair of stores and depend on their order: the third sends -1 again and
    // expects silence because the second has already stored it. In the last row the notice names
    // no keys, so all ten are compared, but only the theme differs.
    const Case cases[] = {
        {"outside keys only",
         {{QStringLiteral("seenAt"), 1}, {QStringLiteral("missionMissing"), 2}},
         true,
         {}},
        {"mixed keys", {{kSide, -1}, {QStringLiteral("other"), 3}}, true, {{kSide}}},
        {"same value again", {{kSide, -1}}, true, {}},
        {"no key list pulls all ten", {{kTheme, QStringLiteral("pro")}}, false, {{kTheme}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_changed.clear();
        m_cloud.simulateExternalChange(c.remote, CloudKeyValueStore::Reason::serverChange, c.listKeys);
        EXPECT_EQ(announced(), c.expected);
    }
    EXPECT_EQ(m_defaults.integer(kSide), -1);
    EXPECT_FALSE(m_defaults.contains(QStringLiteral("seenAt")));
    EXPECT_FALSE(m_defaults.contains(QStringLiteral("missionMissing")));
}

TEST_F(CloudPrefsTest, ARemoteRemovalKeepsTheLocalValueWhichTheNextPushPutsBack)
{
    m_defaults.setValue(kRows, QStringLiteral("x,y"));
    // Pushes the local rows up first, so there is a synced value for the next step to remove; the
    // invalid QVariant stands for that removal.
    CloudPrefs::start();
    m_cloud.simulateExternalChange({{kRows, QVariant()}});
    EXPECT_EQ(m_defaults.string(kRows), QStringLiteral("x,y"));
    EXPECT_FALSE(m_cloud.contains(kRows));
    EXPECT_EQ(m_changed.count(), 0);

    // Any write to any store of the process pushes every synced key, the group store included.
    m_group.setValue(QStringLiteral("stackPick"), QStringLiteral("today"));
    EXPECT_EQ(m_cloud.string(kRows), QStringLiteral("x,y"));

    // Only set() with nothing removes a synced key from both stores.
    CloudPrefs::set(QVariant(), kRows);
    // Both copies have to go. A value left in the cloud would come back with the next pull, and
    // one left in the defaults would go up again with the next push.
    EXPECT_FALSE(m_defaults.contains(kRows));
    EXPECT_FALSE(m_cloud.contains(kRows));
}

TEST_F(CloudPrefsTest, KeysOutsideTheTenStayLocalButReadTheSyncedStoreFirst)
{
    CloudPrefs::start();
    // Note the argument order of set(): the value comes first, then the key.
    CloudPrefs::set(QStringLiteral("yes"), QStringLiteral("missionMissing"));
    EXPECT_EQ(m_defaults.string(QStringLiteral("missionMissing")), QStringLiteral("yes"));
    EXPECT_FALSE(m_cloud.contains(QStringLiteral("missionMissing")));

    m_cloud.setValue(QStringLiteral("missionMissing"), QStringLiteral("from elsewhere"));
    // The defaults still hold "yes", yet the cloud value is returned. Reading asks the cloud store
    // first for any key, although only the ten are ever mirrored.
    EXPECT_EQ(CloudPrefs::value(QStringLiteral("missionMissing")),
              QVariant(QStringLiteral("from elsewhere")));
    EXPECT_FALSE(CloudPrefs::value(QStringLiteral("absent")).isValid());
}

TEST_F(CloudPrefsTest, AValueWrittenStraightIntoTheDefaultsReadsTheSyncedOneUntilPushed)
{
    m_defaults.setValue(kTheme, QStringLiteral("dos"));
    m_cloud.setValue(kTheme, QStringLiteral("dos"));
    // Before the mirror runs nobody pushes, so the older synced value is what reads back.
    m_defaults.setValue(kTheme, QStringLiteral("pro"));
    EXPECT_EQ(CloudPrefs::value(kTheme), QVariant(QStringLiteral("dos")));

    // Makes both stores equal before start(), so the first pull replaces nothing and the count of
    // announcements below can stay at zero.
    m_cloud.setValue(kTheme, QStringLiteral("pro"));
    CloudPrefs::start();
    // With the mirror running, the change notice of the defaults pushes the new value at once.
    m_defaults.setValue(kTheme, QStringLiteral("dos"));
    EXPECT_EQ(CloudPrefs::value(kTheme), QVariant(QStringLiteral("dos")));
    EXPECT_EQ(m_changed.count(), 0);
}

TEST_F(CloudPrefsTest, PushStoresOnlyTheKindsTheSyncedStoreTakes)
{
    struct Case
    {
        const char* name;
        QVariant value;
        bool pushed;
    };
    // An array is taken only if all its elements are text, so the empty one passes and one number
    // refuses the whole array. Dictionaries and dates are refused too.
    const Case cases[] = {
        {"text", QStringLiteral("a"), true},
        {"bytes", QByteArray("[]"), true},
        {"array of text", QStringList{QStringLiteral("a"), QStringLiteral("b")}, true},
        {"empty array", QVariantList(), true},
        {"Boolean", true, true},
        {"double", 0.5, true},
        {"integer", 7, true},
        {"dictionary", QVariantMap{{QStringLiteral("a"), 1}}, false},
        {"date", QDateTime::currentDateTimeUtc(), false},
        {"array with a number", QVariantList{QStringLiteral("a"), 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a known value back before each row, so a refused push shows as "before" still being
        // there and not as a leftover of the previous row.
        m_cloud.setValue(kTiles, QStringLiteral("before"));
        CloudPrefs::pushValue(c.value, kTiles);
        // Compares with the normalized form, because the store may hold a value in another type
        // than the one passed in.
        if (c.pushed)
            EXPECT_TRUE(StoredValue::identical(m_cloud.value(kTiles), *StoredValue::normalized(c.value)));
        else
            EXPECT_EQ(m_cloud.string(kTiles), QStringLiteral("before"));
    }
    // Keys outside the ten are never pushed, not even removals.
    m_cloud.setValue(QStringLiteral("other"), 1);
    CloudPrefs::pushValue(QVariant(), QStringLiteral("other"));
    EXPECT_TRUE(m_cloud.contains(QStringLiteral("other")));
}

TEST_F(CloudPrefsTest, BooleansReadOnlyBooleansAndNumbers)
{
    struct Case
    {
        const char* name;
        QVariant stored;
        bool fallback;
        bool expected;
    };
    // The fallback is used only when nothing is stored. Text or bytes read as false even with a
    // fallback of true, and 0.5 reads as true, so numbers are tested against zero and not cut to
    // an integer first.
    const Case cases[] = {
        {"absent", QVariant(), true, true},
        {"absent", QVariant(), false, false},
        {"true", true, false, true},
        {"false", false, true, false},
        {"one", 1, false, true},
        {"zero", 0, true, false},
        {"half", 0.5, false, true},
        {"text true", QStringLiteral("true"), true, false},
        {"bytes", QByteArray("1"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_defaults.setValue(kHidden, c.stored);
        EXPECT_EQ(CloudPrefs::boolean(kHidden, c.fallback), c.expected);
        // The typed wrapper must agree with CloudPrefs::boolean on every row.
        EXPECT_EQ(CloudStorage<bool>(kHidden, c.fallback).value(), c.expected);
    }
}

TEST_F(CloudPrefsTest, StartingTwiceWatchesOnce)
{
    CloudPrefs::start();
    CloudPrefs::start();
    EXPECT_TRUE(CloudPrefs::isStarted());
    // The second start() must return without synchronising again, so the count stays at 1.
    EXPECT_EQ(m_cloud.synchronizeCount(), 1);
    m_cloud.simulateExternalChange({{kSide, -1}});
    EXPECT_EQ(m_changed.count(), 1);
}

TEST_F(CloudPrefsTest, BecomingActiveSynchronisesAndPulls)
{
    CloudPrefs::applicationDidBecomeActive(); // not started: nothing
    EXPECT_EQ(m_cloud.synchronizeCount(), 0);
    CloudPrefs::start();
    // A plain setValue on the cloud store sends no external change notice, so only the pull on
    // becoming active can find this value.
    m_cloud.setValue(kBrowser, QStringLiteral("app")); // arrived quietly
    CloudPrefs::applicationDidBecomeActive();
    // One synchronise from start() and one from becoming active; the call made before start()
    // added none.
    EXPECT_EQ(m_cloud.synchronizeCount(), 2);
    EXPECT_EQ(m_defaults.string(kBrowser), QStringLiteral("app"));
    EXPECT_EQ(announced(), (QList<QStringList>{{kBrowser}}));
}

TEST_F(CloudPrefsTest, CloudStorageReadsByItsTypeAndFallsBack)
{
    m_defaults.setValue(kTiles, QStringLiteral("today,email"));
    m_defaults.setValue(kSide, -1);
    // A stored number is not turned into text, so the QString read below gives its fallback "ask".
    // Unlike bool, these types use the fallback for a value of the wrong kind as well as for a
    // missing one.
    m_defaults.setValue(kBrowser, 3); // not text
    m_defaults.setValue(QStringLiteral("real"), 2.75);
    EXPECT_EQ(CloudStorage<QString>(kTiles, QString()).value(), QStringLiteral("today,email"));
    EXPECT_EQ(CloudStorage<QString>(kBrowser, QStringLiteral("ask")).value(), QStringLiteral("ask"));
    EXPECT_EQ(CloudStorage<QString>(kRows, QStringLiteral("fb")).value(), QStringLiteral("fb"));
    EXPECT_EQ(CloudStorage<qint64>(kSide, 1).value(), -1);
    EXPECT_EQ(CloudStorage<int>(kTiles, 1).value(), 1);
    // The fraction is cut off, not rounded: 2.75 reads as 2.
    EXPECT_EQ(CloudStorage<int>(QStringLiteral("real"), 0).value(), 2);
    EXPECT_EQ(CloudStorage<double>(QStringLiteral("real"), 0).value(), 2.75);
    EXPECT_EQ(CloudStorage<QByteArray>(kHomeBases, QByteArray("fb")).value(), QByteArray("fb"));
}

TEST_F(CloudPrefsTest, CloudStorageWritesBothStoresAndRefreshesItsHolders)
{
    CloudPrefs::start();
    CloudStorage<bool> hidden(kHidden, false);
    CloudStorage<int> side(kSide, 1);
    QObject view;
    int refreshes = 0;
    // The subscription is made through hidden but is not limited to its key: writing side below
    // also counts, which is why two writes give 2 refreshes.
    hidden.subscribe(&view, [&] { ++refreshes; });

    hidden.setValue(true);
    side.setValue(-1);
    EXPECT_EQ(m_defaults.boolean(kHidden), true);
    EXPECT_EQ(m_cloud.boolean(kHidden), true);
    EXPECT_EQ(m_cloud.integer(kSide), -1);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(m_changed.count(), 0); // local writes are not announced as changes

    // A pull that replaced something refreshes holders too.
    m_cloud.simulateExternalChange({{kHidden, false}});
    // The external change replaced true with false, so the pull adds a third refresh.
    EXPECT_EQ(refreshes, 3);
    EXPECT_FALSE(hidden.value());

    // The binding writes and reads through the same storage, so its set() refreshes holders like
    // setValue does and brings the count to 4.
    auto binding = side.binding();
    binding.set(1);
    EXPECT_EQ(binding.get(), 1);
    EXPECT_EQ(refreshes, 4);
}

} // namespace
