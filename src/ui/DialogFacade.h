#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The one way a screen's model asks the user something: an alert with buttons, or a folder.
// Models never open dialogs themselves; they call the shared facade and get the answer later
// through a callback, so nothing waits in a nested event loop. The answer is dropped when the
// context object is gone by then (a null context keeps no watch). Tests install a ScriptedDialogFacade that
// answers at once. This header pulls in no widget code, so models can include it.
class DialogFacade
{
public:
    enum class Role
    {
        normal,
        // Shown as the dangerous choice (e.g. "Restart" that stops working chats).
        destructive,
        // The answer when the user dismisses the dialog without choosing.
        cancel,
    };
    struct Button
    {
        QString title;
        Role role = Role::normal;
    };
    // Title and message are shown as plain text, never as markup.
    struct Alert
    {
        QString title;
        QString message;
        QList<Button> buttons;

        // The index of the first button with that role, or -1.
        int indexOf(Role role) const;
    };

    // The index of the chosen button in Alert::buttons. Dismissing the dialog chooses the cancel
    // button; -1 when there is none.
    using AlertCallback = std::function<void(int index)>;
    // The chosen folder's absolute path, or nothing when the user cancelled.
    using FolderCallback = std::function<void(const std::optional<QString>& folder)>;

    virtual ~DialogFacade();

    virtual void showAlert(const Alert& alert, QObject* context, AlertCallback done) = 0;
    // prompt labels the confirm button (empty: the dialog's own label).
    virtual void chooseFolder(const QString& title, const QString& prompt, const QString& startFolder,
                              QObject* context, FolderCallback done) = 0;

    // The process-wide facade. Tests install a scripted one; nullptr restores the one that shows
    // real dialogs.
    static DialogFacade& shared();
    static void setShared(DialogFacade* facade);
};

// Answers every question at once from a script and remembers what was asked. Without a scripted
// answer an alert is dismissed (its cancel button) and a folder choice is cancelled.
class ScriptedDialogFacade final : public DialogFacade
{
public:
    // Installs itself as the shared facade for its lifetime.
    ScriptedDialogFacade();
    ~ScriptedDialogFacade() override;

    void showAlert(const Alert& alert, QObject* context, AlertCallback done) override;
    void chooseFolder(const QString& title, const QString& prompt, const QString& startFolder,
                      QObject* context, FolderCallback done) override;

    // The next alert is answered with the button of this title (dismissed when it has none).
    void answerNextAlert(const QString& buttonTitle) { m_alertAnswers.append(buttonTitle); }
    // The next folder choice returns this folder, or nothing (cancelled).
    void answerNextFolder(const std::optional<QString>& folder) { m_folderAnswers.append(folder); }

    QList<Alert> alerts() const { return m_alerts; }
    QStringList folderTitles() const { return m_folderTitles; }
    QStringList folderPrompts() const { return m_folderPrompts; }

private:
    QList<QString> m_alertAnswers;
    QList<std::optional<QString>> m_folderAnswers;
    QList<Alert> m_alerts;
    QStringList m_folderTitles;
    QStringList m_folderPrompts;
};
