#pragma once

#include "ui/DialogFacade.h"

// Shows real dialogs, window-modal over the active window (or the one window there is), without a nested event loop: each
// dialog deletes itself when closed and reports through its signals.
class WidgetDialogFacade final : public DialogFacade
{
public:
    // Makes the process's one real facade the standard one; the app calls this at start.
    static void install();

    void showAlert(const Alert& alert, QObject* context, AlertCallback done) override;
    void showTextAlert(const Alert& alert, const TextField& field, QObject* context,
                       TextAlertCallback done) override;
    void chooseFolder(const QString& title, const QString& prompt, const QString& startFolder,
                      QObject* context, FolderCallback done) override;
    void chooseFiles(const FileChoice& choice, QObject* context, FilesCallback done) override;
};
