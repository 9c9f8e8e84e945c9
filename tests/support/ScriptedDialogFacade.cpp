/*
 * Answers each dialog request from queues filled beforehand, without showing anything. A request
 * is recorded, takes the front entry of its queue or falls back to a cancel, and runs its callback
 * before the call returns. Text alerts settle their text first and then choose a button the same
 * way as plain alerts.
 */
#include "support/ScriptedDialogFacade.h"

ScriptedDialogFacade::ScriptedDialogFacade()
{
    setShared(this);
}

ScriptedDialogFacade::~ScriptedDialogFacade()
{
    // A facade installed after this one stays in place.
    if (&shared() == this)
        setShared(nullptr);
}

int ScriptedDialogFacade::answerIndex(const Alert& alert)
{
    m_alerts.append(alert);
    int chosen = alert.indexOf(Role::cancel);
    if (!m_alertAnswers.isEmpty()) {
        // The title is used up even when no button carries it, so it cannot answer a later alert.
        // With duplicate titles the first button wins.
        const QString title = m_alertAnswers.takeFirst();
        for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
            if (alert.buttons[i].title == title) {
                chosen = int(i);
                break;
            }
        }
    }
    return chosen;
}

void ScriptedDialogFacade::showAlert(const Alert& alert, QObject* context, AlertCallback done)
{
    const int chosen = answerIndex(alert);
    // Answered at once, while the asking context is still there.
    Q_UNUSED(context);
    if (done)
        done(chosen);
}

void ScriptedDialogFacade::showTextAlert(const Alert& alert, const TextField& field, QObject* context,
                                         TextAlertCallback done)
{
    m_fields.append(field);
    // The text is settled before the message and the button, because both can depend on it.
    const QString text = m_typed.isEmpty() ? field.text : m_typed.takeFirst();
    Alert asked = alert;
    if (field.messageFor)
        asked.message = field.messageFor(text);
    int chosen = answerIndex(asked);
    // A negative index means no button was found, so it is not passed to the check.
    if (chosen >= 0 && field.enabled && !field.enabled(chosen, text))
        chosen = alert.indexOf(Role::cancel);
    Q_UNUSED(context);
    if (done)
        done(chosen, text);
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

void ScriptedDialogFacade::chooseFiles(const FileChoice& choice, QObject* context, FilesCallback done)
{
    m_fileChoices.append(choice);
    const QStringList files = m_fileAnswers.isEmpty() ? QStringList() : m_fileAnswers.takeFirst();
    Q_UNUSED(context);
    if (done)
        done(files);
}
