#include "core/ThemeMode.h"

#include "platform/KeyValueStore.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

class ThemeModeTest : public ::testing::Test
{
protected:
    void setTheme(const QVariant& value)
    {
        KeyValueStore::standard().setValue(StoredTheme::key(), value);
        // The store announces its writes on the main thread; let them arrive.
        QCoreApplication::processEvents();
    }

    TempHome m_home;
};

} // namespace

TEST_F(ThemeModeTest, CasesAndRawValues)
{
    EXPECT_EQ(allCases<ThemeMode>(), (QList<ThemeMode>{ThemeMode::dos, ThemeMode::pro}));
    EXPECT_EQ(toString(ThemeMode::dos), u"dos");
    EXPECT_EQ(toString(ThemeMode::pro), u"pro");
    EXPECT_EQ(fromString<ThemeMode>(u"pro"), ThemeMode::pro);
    EXPECT_EQ(fromString<ThemeMode>(u"Pro"), std::nullopt);
    EXPECT_EQ(fromString<ThemeMode>(u""), std::nullopt);
}

TEST_F(ThemeModeTest, OnlyTheExactTextProSelectsPro)
{
    EXPECT_FALSE(StoredTheme::isPro()) << "absent";
    EXPECT_EQ(StoredTheme::current(), ThemeMode::dos);

    const struct
    {
        QVariant stored;
        bool pro;
    } cases[] = {
        {QStringLiteral(""), false},      {QStringLiteral("PRO"), false},  {QStringLiteral("Pro"), false},
        {QStringLiteral(" pro"), false},  {QStringLiteral("pro "), false}, {QStringLiteral("dos"), false},
        {QStringLiteral("pro\n"), false}, {QVariant(true), false},         {QVariant(qint64(1)), false},
        {QStringLiteral("pro"), true},
    };
    for (const auto& c : cases) {
        setTheme(c.stored);
        EXPECT_EQ(StoredTheme::isPro(), c.pro) << c.stored.toString().toStdString();
        EXPECT_EQ(StoredTheme::current(), c.pro ? ThemeMode::pro : ThemeMode::dos);
    }

    // Read afresh: removing the key goes back to dos at once.
    KeyValueStore::standard().remove(StoredTheme::key());
    EXPECT_FALSE(StoredTheme::isPro());

    EXPECT_EQ(StoredTheme::fromStored(std::nullopt), ThemeMode::dos);
    EXPECT_EQ(StoredTheme::fromStored(QStringLiteral("PRO")), ThemeMode::dos);
    EXPECT_EQ(StoredTheme::fromStored(QStringLiteral("pro")), ThemeMode::pro);
}
