#include "ui/DialogFacade.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// Shows real dialogs, window-modal over the active window, without a nested event loop: each
// dialog deletes itself when closed and reports through its signals.
class WidgetDialogFacade final : public DialogFacade
{
public:
    void showAlert(const Alert& alert, QObject* context, AlertCallback done) override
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

    void chooseFolder(const QString& title, const QString& prompt, const QString& startFolder,
                      QObject* context, FolderCallback done) override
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
};

DialogFacade* g_installed = nullptr;

} // namespace

int DialogFacade::Alert::indexOf(Role role) const
{
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        if (buttons[i].role == role)
            return int(i);
    }
    return -1;
}

DialogFacade::~DialogFacade() = default;

DialogFacade& DialogFacade::shared()
{
    if (g_installed)
        return *g_installed;
    static WidgetDialogFacade real;
    return real;
}

void DialogFacade::setShared(DialogFacade* facade)
{
    g_installed = facade;
}

ScriptedDialogFacade::ScriptedDialogFacade()
{
    setShared(this);
}

ScriptedDialogFacade::~ScriptedDialogFacade()
{
    if (&shared() == this)
        setShared(nullptr);
}

void ScriptedDialogFacade::showAlert(const Alert& alert, QObject* context, AlertCallback done)
{
    m_alerts.append(alert);
    int chosen = alert.indexOf(Role::cancel);
    if (!m_alertAnswers.isEmpty()) {
        const QString title = m_alertAnswers.takeFirst();
        for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
            if (alert.buttons[i].title == title) {
                chosen = int(i);
                break;
            }
        }
    }
    // Answered at once, while the asking context is still there.
    Q_UNUSED(context);
    if (done)
        done(chosen);
}

void ScriptedDialogFacade::chooseFolder(const QString& title, const QString& prompt,
                                        const QString& startFolder, QObject* context, FolderCallback done)
{
    Q_UNUSED(startFolder);
    m_folderTitles.append(title);
    m_folderPrompts.append(prompt);
    std::optional<QString> folder;
    if (!m_folderAnswers.isEmpty())
        folder = m_folderAnswers.takeFirst();
    // Answered at once, while the asking context is still there.
    Q_UNUSED(context);
    if (done)
        done(folder);
}
