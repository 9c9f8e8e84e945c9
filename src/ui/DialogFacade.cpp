#include "ui/DialogFacade.h"

namespace {

// Stands in until the app registers the facade that shows real dialogs: a question asked of it
// stays unanswered, as a dialog nobody has answered yet.
class UnansweredDialogFacade final : public DialogFacade
{
public:
    void showAlert(const Alert&, QObject*, AlertCallback) override {}
    void showTextAlert(const Alert&, const TextField&, QObject*, TextAlertCallback) override {}
    void chooseFolder(const QString&, const QString&, const QString&, QObject*, FolderCallback) override {}
};

DialogFacade* g_standard = nullptr;
DialogFacade* g_installed = nullptr;

} // namespace

void DialogFacade::chooseFiles(const FileChoice&, QObject*, FilesCallback) {}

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
    if (g_standard)
        return *g_standard;
    static UnansweredDialogFacade unanswered;
    return unanswered;
}

void DialogFacade::setShared(DialogFacade* facade)
{
    g_installed = facade;
}

void DialogFacade::setStandard(DialogFacade* facade)
{
    g_standard = facade;
}
