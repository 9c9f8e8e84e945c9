#include "ui/WidgetDialogFacade.h"

#include "support/TempHome.h"

#include <QApplication>
#include <QFileDialog>
#include <QObject>

#include <gtest/gtest.h>

namespace {

QFileDialog* openFolderDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

// The real folder question: a folders-only dialog with the caller's message and confirm label,
// answered once with the folder or with nothing.
TEST(WidgetDialogFacadeTest, FolderDialogCarriesTheMessageAndThePromptAndAnswersOnce)
{
    WidgetDialogFacade::install();
    TempHome home;
    QObject asker;
    struct Case
    {
        bool accept;
        std::optional<QString> answer;
    } cases[] = {{false, std::nullopt}, {true, home.path()}};
    for (const Case& c : cases) {
        int answers = 0;
        std::optional<QString> answer = QStringLiteral("unset");
        DialogFacade::shared().chooseFolder(QStringLiteral("Choose the folder that holds your notes."),
                                            QStringLiteral("Use this folder"), home.path(), &asker,
                                            [&](const std::optional<QString>& folder) {
                                                ++answers;
                                                answer = folder;
                                            });
        QFileDialog* dialog = openFolderDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose the folder that holds your notes."));
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Use this folder"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        if (c.accept) {
            dialog->selectFile(home.path());
            static_cast<QDialog*>(dialog)->accept(); // the dialog's own accept checks the choice
        } else {
            dialog->reject();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answer, c.answer);
    }
}
