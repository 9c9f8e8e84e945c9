#include "main/FolderPicker.h"
#include "main/FolderPickerView.h"
#include "main/ModelPicker.h"
#include "main/ModelPickerView.h"

#include "platform/KeyValueStore.h"
#include "support/TempHome.h"
#include "ui/Theme.h"
#include "ui/PlainText.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class PickerViewsTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        KeyValueStore::standard().setValue(Theme::key(), QString::fromLatin1(GetParam()));
    }

    TempHome m_home;
};

FolderLoad fixed(const QByteArray& json)
{
    return [json](const std::optional<QString>&, QObject*,
                  std::function<void(const std::optional<FolderListing>&)> done) {
        done(FolderListing::fromJson(QJsonDocument::fromJson(json).object()));
    };
}

} // namespace

TEST_P(PickerViewsTest, ModelPickerRowsInfoAndTerminal)
{
    ModelPickerModel model("Model", ModelPickerModel::defaultModels(), true);
    ModelPickerView view(&model);
    view.grab();
    const QList<QPushButton*> rows = view.findChildren<QPushButton*>("chooseButton");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]->text(), "Grok");
    ASSERT_TRUE(view.findChild<QPushButton*>("terminalButton"));
    EXPECT_EQ(view.findChild<QLabel*>("terminalFooter")->text(),
              "A plain shell in the folder you pick next. No model.");

    const QList<QToolButton*> infos = view.findChildren<QToolButton*>("infoButton");
    EXPECT_EQ(infos[1]->accessibleName(), "About Grok");
    infos[1]->click();
    ASSERT_TRUE(view.popover());
    EXPECT_EQ(view.popover()->findChild<QLabel*>("modelInfoText")->text(),
              "xAI's model: coding and chat with web search. A second opinion beside Claude.");

    QStringList seen;
    QObject::connect(&model, &ModelPickerModel::picked, &model, [&](const ModelOption& o) { seen << o.id; });
    QObject::connect(&model, &ModelPickerModel::terminalChosen, &model, [&] { seen << "terminal"; });
    rows[0]->click();
    view.findChild<QPushButton*>("terminalButton")->click();
    EXPECT_EQ(seen, QStringList({"claude", "terminal"}));
}

TEST_P(PickerViewsTest, FolderPickerPagesAndBranchBar)
{
    FolderPickerModel picker(
        fixed(
            R"({"dir":"/src","label":"src","folders":[{"path":"/src/a","label":"a"}],"recent":[],"repo":{"root":"/src","label":"src","branch":"main","worktree":true}})"),
        false);
    FolderPickerView view(&picker);
    view.resize(460, 600);
    view.grab();
    auto* page = qobject_cast<FolderLevelView*>(view.stack()->currentWidget());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QLabel*>("pageTitle")->text(), "src");
    EXPECT_TRUE(page->findChild<QLabel*>("spinner")->isHidden());
    QCheckBox* branch = page->findChild<QCheckBox*>("branchSwitch");
    QLineEdit* field = page->findChild<QLineEdit*>("branchField");
    EXPECT_TRUE(field->isHidden());
    branch->click();
    EXPECT_FALSE(field->isHidden());
    field->setFocus();
    field->insert("  x ");
    Q_EMIT field->textEdited(field->text());
    EXPECT_EQ(page->findChild<QPushButton*>("startButton")->toolTip(), plainToolTip("Start on tv/x"));
    EXPECT_EQ(field->text(), "  x ");

    page->findChildren<QPushButton*>("folderRow").first()->click();
    EXPECT_EQ(view.stack()->count(), 2);
    auto* sub = qobject_cast<FolderLevelView*>(view.stack()->currentWidget());
    EXPECT_FALSE(sub->findChild<QCheckBox*>("branchSwitch")->isChecked());
    sub->findChild<QPushButton*>("backButton")->click();
    EXPECT_EQ(view.stack()->count(), 1);

    std::optional<QString> pickedBranch;
    QObject::connect(&picker, &FolderPickerModel::picked, &picker,
                     [&](const QString&, const std::optional<QString>& b) { pickedBranch = b; });
    page->findChild<QPushButton*>("startButton")->click();
    EXPECT_EQ(pickedBranch, QString("  x "));
}

TEST_P(PickerViewsTest, FolderPickerFailureLine)
{
    FolderPickerModel picker([](const std::optional<QString>&, QObject*, auto done) { done(std::nullopt); },
                             true);
    FolderPickerView view(&picker);
    view.grab();
    auto* page = qobject_cast<FolderLevelView*>(view.stack()->currentWidget());
    EXPECT_EQ(page->findChild<QLabel*>("failedLine")->text(), "Can't reach the home base.");
    EXPECT_TRUE(page->findChild<QWidget*>("bottomBar")->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Themes, PickerViewsTest, ::testing::Values("dos", "pro"));
