#include "ui/WidgetDialogFacade.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

void WidgetDialogFacade::install()
{
    // Lives as long as the process, so no question can outlive the facade that asks it.
    static WidgetDialogFacade* const facade = new WidgetDialogFacade;
    setStandard(facade);
}

void WidgetDialogFacade::showAlert(const Alert& alert, QObject* context, AlertCallback done)
{
    auto* box = new QMessageBox(QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(alert.title);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    if (box->parentWidget())
        box->setWindowModality(Qt::WindowModal);

    QList<QAbstractButton*> buttons;
    for (const Button& button : alert.buttons) {
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (button.role == Role::destructive)
            role = QMessageBox::DestructiveRole;
        else if (button.role == Role::cancel)
            role = QMessageBox::RejectRole;
        QPushButton* added = box->addButton(button.title, role);
        buttons.append(added);
        if (button.role == Role::cancel) {
            box->setEscapeButton(added);
            box->setDefaultButton(added);
        }
    }

    const int cancelIndex = alert.indexOf(Role::cancel);
    QPointer<QObject> guard(context);
    const QObject* guarded = context;
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, cancelIndex, guard, guarded, done] {
        const int chosen = int(buttons.indexOf(box->clickedButton()));
        if ((guarded == nullptr || guard) && done)
            done(chosen >= 0 ? chosen : cancelIndex);
    });
    box->open();
}

void WidgetDialogFacade::chooseFolder(const QString& title, const QString& prompt, const QString& startFolder,
                                      QObject* context, FolderCallback done)
{
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title, startFolder);
    if (!prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, prompt);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QPointer<QObject> guard(context);
    const QObject* guarded = context;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, guard, guarded, done](int result) {
        std::optional<QString> folder;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            folder = chosen.first();
        if ((guarded == nullptr || guard) && done)
            done(folder);
    });
    dialog->open();
}
