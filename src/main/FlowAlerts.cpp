#include "main/FlowAlerts.h"

#include "main/ChatClosing.h"
#include "main/DeepLinkHandler.h"
#include "ui/DialogFacade.h"

#include <QWidget>

FlowAlerts::FlowAlerts(ChatClosing& closing, DeepLinkHandler& links, QWidget* window)
    : QObject(window), m_closing(closing), m_links(links), m_window(window)
{
    connect(&closing, &ChatClosing::branchWarningChanged, this, &FlowAlerts::showBranchWarning);
    connect(&links, &DeepLinkHandler::pendingPairingChanged, this, &FlowAlerts::showPairing);
    showBranchWarning();
    showPairing();
}

void FlowAlerts::showBranchWarning()
{
    const std::optional<ChatClosing::BranchWarning> warning = m_closing.branchWarning();
    if (!warning || m_warningShown)
        return;
    m_warningShown = true;
    const DialogFacade::Alert alert{warning->title,
                                    warning->message,
                                    {{warning->confirmTitle(), DialogFacade::Role::destructive},
                                     {ChatClosing::BranchWarning::keepTitle(), DialogFacade::Role::cancel}}};
    DialogFacade::shared().showAlert(alert, this, [this, shown = *warning](int index) {
        m_warningShown = false;
        // The answer holds only for the chat that was asked about.
        if (m_closing.branchWarning() == shown) {
            if (index == 0)
                m_closing.confirmBranchWarning();
            else
                m_closing.keepBranchWarning();
        }
        showBranchWarning();
    });
}

void FlowAlerts::showPairing()
{
    const std::optional<HomeBase> machine = m_links.pendingPairing();
    if (!machine || m_pairingShown)
        return;
    m_pairingShown = true;
    const DialogFacade::Alert alert{DeepLinkHandler::pairingTitle(),
                                    DeepLinkHandler::pairingMessage(*machine),
                                    {{DeepLinkHandler::pairTitle(), DialogFacade::Role::normal},
                                     {DeepLinkHandler::cancelTitle(), DialogFacade::Role::cancel}}};
    DialogFacade::shared().showAlert(alert, this, [this, shown = *machine](int index) {
        m_pairingShown = false;
        // A second link may have arrived while the first was asked about: the answer stores only
        // the machine that was shown, and the newer one is asked about next.
        if (m_links.pendingPairing() == shown) {
            if (index == 0)
                m_links.confirmPairing();
            else
                m_links.cancelPairing();
        }
        showPairing();
    });
}
