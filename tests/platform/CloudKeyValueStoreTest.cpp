#include "platform/CloudKeyValueStore.h"

#include "platform/FileCloudKeyValueStore.h"
#include "platform/FileKeyValueStore.h"
#include "platform/MemoryCloudKeyValueStore.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Reason = CloudKeyValueStore::Reason;

QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

TEST(FileCloudKeyValueStore, LivesUnderTheAppDataFolderAndKeepsKinds)
{
    TempHome home;
    auto& store = CloudKeyValueStore::shared();
    auto* file = qobject_cast<FileCloudKeyValueStore*>(&store);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path(), home.dataHome() + QStringLiteral("/Dunmere/cloud/app.tarnvale.dunmere.json"));
    store.setValue(QStringLiteral("missionBarHidden"), true);
    store.setValue(QStringLiteral("missionBarSide"), -1);
    store.setValue(QStringLiteral("homeBases"), QByteArray("[]"));
    store.setValue(QStringLiteral("themeMode"), QStringLiteral("true"));

    QPointer<CloudKeyValueStore> first(&store);
    TempHome::resetSharedStores();
    EXPECT_TRUE(first.isNull());
    auto& again = CloudKeyValueStore::shared();
    EXPECT_EQ(again.boolean(QStringLiteral("missionBarHidden")), true);
    EXPECT_EQ(again.integer(QStringLiteral("missionBarSide")), -1);
    EXPECT_EQ(again.bytes(QStringLiteral("homeBases")), QByteArray("[]"));
    EXPECT_EQ(again.boolean(QStringLiteral("themeMode")), std::nullopt);
}

TEST(FileCloudKeyValueStore, AChangeFromElsewhereCarriesTheChangedKeysButOwnWritesDoNot)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/sync/store.json");
    FileCloudKeyValueStore ours(path);
    QSignalSpy external(&ours, &CloudKeyValueStore::externallyChanged);
    ours.setValue(QStringLiteral("a"), 1);
    ours.setValue(QStringLiteral("b"), 2);
    ours.setValue(QStringLiteral("c"), 3);

    // The user's sync tool brings in another computer's version of the file.
    FileCloudKeyValueStore otherComputer(path);
    otherComputer.setValue(QStringLiteral("a"), 10);
    otherComputer.remove(QStringLiteral("b"));
    otherComputer.setValue(QStringLiteral("d"), QStringLiteral("new"));

    ASSERT_TRUE(waitUntil([&] {
        QStringList all;
        for (const auto& call : external)
            all += call.at(0).toStringList();
        return all.size() >= 3;
    }));
    QStringList all;
    for (const auto& call : external) {
        all += call.at(0).toStringList();
        EXPECT_EQ(call.at(1).value<Reason>(), Reason::serverChange);
    }
    EXPECT_EQ(sorted(all), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_EQ(ours.integer(QStringLiteral("a")), 10);
    EXPECT_FALSE(ours.contains(QStringLiteral("b")));
    EXPECT_EQ(ours.integer(QStringLiteral("c")), 3);
}

TEST(FileCloudKeyValueStore, SynchronizeBringsChangesInAtOnce)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/sync/store.json");
    FileCloudKeyValueStore ours(path);
    ours.setValue(QStringLiteral("a"), 1);
    {
        // Written behind the store's back, as a sync tool would, without running the event loop.
        FileKeyValueStore writer(path, FileKeyValueStore::Sharing::privateToProcess);
        writer.setValue(QStringLiteral("a"), 5);
    }
    QSignalSpy external(&ours, &CloudKeyValueStore::externallyChanged);
    EXPECT_TRUE(ours.synchronize());
    ASSERT_EQ(external.count(), 1);
    EXPECT_EQ(external.at(0).at(0).toStringList(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(ours.integer(QStringLiteral("a")), 5);
    // Nothing new: nothing announced.
    EXPECT_TRUE(ours.synchronize());
    EXPECT_EQ(external.count(), 1);
}

TEST(MemoryCloudKeyValueStore, SimulatedExternalChangesApplyAndAnnounce)
{
    MemoryCloudKeyValueStore store({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    QSignalSpy external(&store, &CloudKeyValueStore::externallyChanged);
    store.setValue(QStringLiteral("own"), true);
    EXPECT_EQ(external.count(), 0);

    store.simulateExternalChange(
        {{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("b"), QVariant()}});
    ASSERT_EQ(external.count(), 1);
    EXPECT_EQ(sorted(external.at(0).at(0).toStringList()),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(store.string(QStringLiteral("a")), QStringLiteral("x"));
    EXPECT_FALSE(store.contains(QStringLiteral("b")));

    store.simulateExternalChange({{QStringLiteral("c"), 3}}, Reason::accountChange, false);
    ASSERT_EQ(external.count(), 2);
    EXPECT_TRUE(external.at(1).at(0).toStringList().isEmpty());
    EXPECT_EQ(external.at(1).at(1).value<Reason>(), Reason::accountChange);
    EXPECT_EQ(store.integer(QStringLiteral("c")), 3);

    EXPECT_EQ(store.synchronizeCount(), 0);
    store.synchronize();
    EXPECT_EQ(store.synchronizeCount(), 1);
}

} // namespace
