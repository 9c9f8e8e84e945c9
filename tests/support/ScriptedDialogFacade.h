#pragma once

#include "ui/DialogFacade.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Answers every question at once from a script and remembers what was asked. Without a scripted
// answer an alert is dismissed (its cancel button) and a folder choice is cancelled.
class ScriptedDialogFacade final : public DialogFacade
{
public:
    // Installs itself as the shared facade for its lifetime.
    ScriptedDialogFacade();
    ~ScriptedDialogFacade() override;

    void showAlert(const Alert& alert, QObject* context, AlertCallback done) override;
    // Answers like an alert; the field keeps its text unless the script gives one. The alert is
    // recorded with the message for that text; a button disabled for it cannot be chosen, so the
    // alert is dismissed instead.
    void showTextAlert(const Alert& alert, const TextField& field, QObject* context,
                       TextAlertCallback done) override;
    void chooseFolder(const QString& title, const QString& prompt, const QString& startFolder,
                      QObject* context, FolderCallback done) override;
    void chooseFiles(const FileChoice& choice, QObject* context, FilesCallback done) override;

    // The next alert is answered with the button of this title (dismissed when it has none).
    void answerNextAlert(const QString& buttonTitle) { m_alertAnswers.append(buttonTitle); }
    // The next text alert gets this text typed into its field before the answer.
    void typeNextText(const QString& text) { m_typed.append(text); }
    // The next folder choice returns this folder, or nothing (cancelled).
    void answerNextFolder(const std::optional<QString>& folder) { m_folderAnswers.append(folder); }

    // The next file choice returns these files (empty: cancelled).
    void answerNextFiles(const QStringList& files) { m_fileAnswers.append(files); }
    QList<FileChoice> fileChoices() const { return m_fileChoices; }

    QList<Alert> alerts() const { return m_alerts; }
    // The fields of the text alerts asked, with the text they started with.
    QList<TextField> fields() const { return m_fields; }
    QStringList folderTitles() const { return m_folderTitles; }
    QStringList folderPrompts() const { return m_folderPrompts; }

private:
    int answerIndex(const Alert& alert);

    QList<QString> m_alertAnswers;
    QList<QString> m_typed;
    QList<TextField> m_fields;
    QList<std::optional<QString>> m_folderAnswers;
    QList<Alert> m_alerts;
    QList<QStringList> m_fileAnswers;
    QList<FileChoice> m_fileChoices;
    QStringList m_folderTitles;
    QStringList m_folderPrompts;
};
