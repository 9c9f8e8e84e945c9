#include "app/SourcesSectionView.h"

#include "platform/KeyValueStore.h"
#include "support/TempHome.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class SourcesSectionViewTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        KeyValueStore::standard().setValue(Theme::key(), QString::fromLatin1(GetParam()));
    }

    TempHome m_home;
};

HomeBase mac()
{
    HomeBase b;
    b.id = QStringLiteral("mac");
    b.name = QStringLiteral("This Mac");
    return b;
}

} // namespace

TEST_P(SourcesSectionViewTest, RowsShowValuesAndPickersStoreChoices)
{
    SourcesSectionView section({mac()}, {});
    section.resize(600, 400);
    section.grab();
    ASSERT_EQ(section.rowButtons().size(), 4);
    EXPECT_EQ(section.rowButtons()[0]->findChild<QLabel*>("rowValue")->text(), "This Mac");
    EXPECT_EQ(section.rowButtons()[3]->findChild<QLabel*>("rowValue")->text(), "This computer");

    int requested = -1;
    QObject::connect(&section, &SourcesSectionView::pickerRequested, &section,
                     [&](int row) { requested = row; });
    section.rowButtons()[3]->click();
    EXPECT_EQ(requested, 3);

    std::unique_ptr<SourcePickerView> picker(section.makePicker(3));
    ASSERT_TRUE(picker);
    picker->grab();
    ASSERT_EQ(picker->optionRows().size(), 2);
    EXPECT_TRUE(picker->optionRows()[0]->property("chosen").toBool());
    picker->optionRows()[1]->click();
    EXPECT_TRUE(picker->optionRows()[1]->property("chosen").toBool());
    EXPECT_FALSE(picker->optionRows()[0]->property("chosen").toBool());
    EXPECT_EQ(KeyValueStore::standard().string("calendarSource"), QStringLiteral("vault"));
    // The section follows the stored choice.
    EXPECT_EQ(section.rowButtons()[3]->findChild<QLabel*>("rowValue")->text(), "Vault");
    EXPECT_FALSE(section.makePicker(7));
}

INSTANTIATE_TEST_SUITE_P(Themes, SourcesSectionViewTest, ::testing::Values("dos", "pro"));
