#include "support/ScriptedDialogFacade.h"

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
