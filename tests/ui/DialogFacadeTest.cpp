#include "ui/DialogFacade.h"

#include "support/ScriptedDialogFacade.h"

#include <QObject>

#include <gtest/gtest.h>

namespace {

// Records that it was asked, and answers nothing.
class CountingFacade final : public DialogFacade
{
public:
    void showAlert(const Alert&, QObject*, AlertCallback) override { ++asked; }
    void showTextAlert(const Alert&, const TextField&, QObject*, TextAlertCallback) override { ++asked; }
    void chooseFolder(const QString&, const QString&, const QString&, QObject*, FolderCallback) override
    {
        ++asked;
    }
    int asked = 0;
};

DialogFacade::Alert restartAlert()
{
    return {QStringLiteral("Restart?"),
            QString(),
            {{QStringLiteral("Restart"), DialogFacade::Role::destructive},
             {QStringLiteral("Cancel"), DialogFacade::Role::cancel}}};
}

} // namespace

// A scripted facade answers while installed; without it the standard one the app registered asks;
// with none registered a question stays unanswered, as a dialog nobody has answered yet.
TEST(DialogFacadeTest, InstalledThenStandardThenUnanswered)
{
    QObject asker;
    int answered = 0;
    const auto count = [&answered](int) { ++answered; };

    DialogFacade::shared().showAlert(restartAlert(), &asker, count);
    EXPECT_EQ(answered, 0);

    CountingFacade standard;
    DialogFacade::setStandard(&standard);
    {
        ScriptedDialogFacade scripted;
        scripted.answerNextAlert(QStringLiteral("Restart"));
        int chosen = -1;
        DialogFacade::shared().showAlert(restartAlert(), &asker, [&chosen](int index) { chosen = index; });
        EXPECT_EQ(chosen, 0);
        EXPECT_EQ(standard.asked, 0);
    }
    DialogFacade::shared().showAlert(restartAlert(), &asker, count);
    EXPECT_EQ(standard.asked, 1);
    EXPECT_EQ(answered, 0);
    DialogFacade::setStandard(nullptr);
}
