#include "platform/KeyValueStore.h"

#include "platform/FileKeyValueStore.h"
#include "platform/MemoryKeyValueStore.h"
#include "platform/StoredValue.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Every kind a store keeps, written through the loosest types callers use.
QVariantMap sampleValues()
{
    return {
        {QStringLiteral("text"), QStringLiteral("héllo")},
        {QStringLiteral("textTrue"), QStringLiteral("true")},
        {QStringLiteral("textNumber"), QStringLiteral("42")},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("int"), 7},
        {QStringLiteral("bigInt"), qint64(9'007'199'254'740'993)}, // not representable as a double
        {QStringLiteral("negative"), qint64(-3)},
        {QStringLiteral("double"), 2.5},
        {QStringLiteral("wholeDouble"), 3.0},
        {QStringLiteral("bytes"), QByteArray("\x00\x01\xff{}\"", 6)},
        {QStringLiteral("emptyText"), QString()},
        {QStringLiteral("strings"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("nested"),
         QVariantMap{
             {QStringLiteral("list"), QVariantList{1, QStringLiteral("x"), false, 0.5,
                                                   QVariantMap{{QStringLiteral("deep"), QByteArray("z")}}}},
             {QStringLiteral("empty"), QVariantMap()}}},
    };
}

// The exact QVariant each sample reads back as.
QVariantMap expectedValues()
{
    QVariantMap out;
    const QVariantMap in = sampleValues();
    for (auto it = in.cbegin(); it != in.cend(); ++it)
        out.insert(it.key(), StoredValue::normalized(it.value()).value());
    return out;
}

void expectSameValues(const KeyValueStore& store)
{
    const QVariantMap expected = expectedValues();
    EXPECT_EQ(store.keys().size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_TRUE(StoredValue::identical(store.value(it.key()), it.value())) << qPrintable(it.key());
}

struct StoreFactory
{
    const char* name;
    std::function<std::unique_ptr<KeyValueStore>(const TempHome&)> make;
};

class KeyValueStoreKinds : public ::testing::TestWithParam<StoreFactory>
{
protected:
    TempHome m_home;
};

TEST_P(KeyValueStoreKinds, TypedReadersGiveNothingForAnotherKind)
{
    auto store = GetParam().make(m_home);
    const QVariantMap values = sampleValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        store->setValue(it.key(), it.value());

    // The text "true" is text, never a Boolean; "42" never a number.
    EXPECT_EQ(store->boolean(QStringLiteral("textTrue")), std::nullopt);
    EXPECT_EQ(store->string(QStringLiteral("textTrue")), QStringLiteral("true"));
    EXPECT_EQ(store->integer(QStringLiteral("textNumber")), std::nullopt);
    EXPECT_EQ(store->number(QStringLiteral("textNumber")), std::nullopt);
    // Booleans are not integers, integers are not Booleans.
    EXPECT_EQ(store->boolean(QStringLiteral("yes")), true);
    EXPECT_EQ(store->boolean(QStringLiteral("no")), false);
    EXPECT_EQ(store->integer(QStringLiteral("yes")), std::nullopt);
    EXPECT_EQ(store->boolean(QStringLiteral("int")), std::nullopt);
    // Integers also read as numbers; doubles never as integers, even whole ones.
    EXPECT_EQ(store->integer(QStringLiteral("int")), 7);
    EXPECT_EQ(store->number(QStringLiteral("int")), 7.0);
    EXPECT_EQ(store->integer(QStringLiteral("bigInt")), 9'007'199'254'740'993);
    EXPECT_EQ(store->integer(QStringLiteral("wholeDouble")), std::nullopt);
    EXPECT_EQ(store->number(QStringLiteral("double")), 2.5);
    EXPECT_EQ(store->bytes(QStringLiteral("bytes")), QByteArray("\x00\x01\xff{}\"", 6));
    EXPECT_EQ(store->string(QStringLiteral("bytes")), std::nullopt);
    EXPECT_EQ(store->string(QStringLiteral("emptyText")), QString());
    EXPECT_EQ(store->list(QStringLiteral("strings")),
              (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(store->map(QStringLiteral("strings")), std::nullopt);
    EXPECT_TRUE(store->map(QStringLiteral("nested")).has_value());
    EXPECT_EQ(store->string(QStringLiteral("absent")), std::nullopt);
    EXPECT_FALSE(store->contains(QStringLiteral("absent")));
    EXPECT_TRUE(store->contains(QStringLiteral("no")));
    expectSameValues(*store);
}

TEST_P(KeyValueStoreKinds, RefusesWhatItCannotKeepAndLeavesTheOldValue)
{
    auto store = GetParam().make(m_home);
    store->setValue(QStringLiteral("k"), QStringLiteral("kept"));
    QSignalSpy changed(store.get(), &KeyValueStore::changed);
    const QVariant refused[] = {
        QVariant(QDateTime::currentDateTimeUtc()),
        QVariant(qQNaN()),
        QVariant(std::numeric_limits<double>::infinity()),
        QVariant(QVariantList{QStringLiteral("ok"), QVariant(QDateTime::currentDateTimeUtc())}),
        QVariant(QVariantMap{{QStringLiteral("x"), QVariant(QDateTime::currentDateTimeUtc())}}),
        QVariant(quint64(1) << 63),
    };
    for (const QVariant& v : refused)
        store->setValue(QStringLiteral("k"), v);
    EXPECT_EQ(store->string(QStringLiteral("k")), QStringLiteral("kept"));
    EXPECT_EQ(changed.count(), 0);
}

TEST_P(KeyValueStoreKinds, AnnouncesOnlyRealChanges)
{
    auto store = GetParam().make(m_home);
    QSignalSpy changed(store.get(), &KeyValueStore::changed);
    store->setValue(QStringLiteral("a"), 1);
    store->setValue(QStringLiteral("a"), qint64(1)); // same kind, same value
    store->setValue(QStringLiteral("a"), true);      // another kind is a change
    store->remove(QStringLiteral("a"));
    store->remove(QStringLiteral("a"));               // already gone
    store->setValue(QStringLiteral("b"), QVariant()); // removing what is not there
    ASSERT_EQ(changed.count(), 3);
    for (const QList<QVariant>& call : changed)
        EXPECT_EQ(call.at(0).toStringList(), QStringList{QStringLiteral("a")});
    EXPECT_FALSE(store->contains(QStringLiteral("a")));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, KeyValueStoreKinds,
    ::testing::Values(StoreFactory{"memory",
                                   [](const TempHome&) { return std::make_unique<MemoryKeyValueStore>(); }},
                      StoreFactory{"privateFile",
                                   [](const TempHome& home) {
                                       return std::make_unique<FileKeyValueStore>(
                                           home.path() + QStringLiteral("/p/d.json"),
                                           FileKeyValueStore::Sharing::privateToProcess);
                                   }},
                      StoreFactory{"sharedFile",
                                   [](const TempHome& home) {
                                       return std::make_unique<FileKeyValueStore>(
                                           home.path() + QStringLiteral("/s/d.json"),
                                           FileKeyValueStore::Sharing::sharedWithOtherProcesses);
                                   }}),
    [](const ::testing::TestParamInfo<StoreFactory>& info) { return std::string(info.param.name); });

TEST(FileKeyValueStore, KeepsEveryKindAcrossAReload)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/store/defaults.json");
    {
        FileKeyValueStore store(path, FileKeyValueStore::Sharing::privateToProcess);
        const QVariantMap values = sampleValues();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store.setValue(it.key(), it.value());
    }
    FileKeyValueStore reloaded(path, FileKeyValueStore::Sharing::privateToProcess);
    expectSameValues(reloaded);
    EXPECT_EQ(reloaded.boolean(QStringLiteral("textTrue")), std::nullopt);
    EXPECT_EQ(reloaded.integer(QStringLiteral("bigInt")), 9'007'199'254'740'993);
    EXPECT_EQ(reloaded.integer(QStringLiteral("wholeDouble")), std::nullopt);
}

TEST(KeyValueStore, ProcessWideStoresLiveUnderTheCurrentHomeAndCanBeReplaced)
{
    TempHome home;
    KeyValueStore::standard().setValue(QStringLiteral("k"), QStringLiteral("standard"));
    KeyValueStore::group().setValue(QStringLiteral("k"), QStringLiteral("group"));
    auto* standard = qobject_cast<FileKeyValueStore*>(&KeyValueStore::standard());
    auto* group = qobject_cast<FileKeyValueStore*>(&KeyValueStore::group());
    ASSERT_TRUE(standard && group);
    standard->flush();
    EXPECT_EQ(standard->path(), home.configHome() + QStringLiteral("/Dunmere/defaults.json"));
    EXPECT_EQ(group->path(), home.dataHome() + QStringLiteral("/tarnvales-group/defaults.json"));
    EXPECT_TRUE(QFile::exists(standard->path()));
    EXPECT_TRUE(QFile::exists(group->path()));

    MemoryKeyValueStore memory;
    KeyValueStore::setStandard(&memory);
    EXPECT_EQ(&KeyValueStore::standard(), &memory);
    EXPECT_FALSE(KeyValueStore::standard().contains(QStringLiteral("k")));

    // Back to a fresh file store, which reads what the first one wrote.
    KeyValueStore::setStandard(nullptr);
    EXPECT_NE(&KeyValueStore::standard(), &memory);
    EXPECT_EQ(KeyValueStore::standard().string(QStringLiteral("k")), QStringLiteral("standard"));
}

TEST(KeyValueStore, CenterAnnouncesChangesOfEveryStore)
{
    TempHome home;
    MemoryKeyValueStore a, b;
    QSignalSpy center(KeyValueStore::center(), &KeyValueStoreCenter::storeChanged);
    a.setValue(QStringLiteral("x"), 1);
    b.setValue(QStringLiteral("y"), 2);
    ASSERT_EQ(center.count(), 2);
    EXPECT_EQ(center.at(0).at(0).value<KeyValueStore*>(), &a);
    EXPECT_EQ(center.at(0).at(1).toStringList(), QStringList{QStringLiteral("x")});
    EXPECT_EQ(center.at(1).at(0).value<KeyValueStore*>(), &b);
}

} // namespace
