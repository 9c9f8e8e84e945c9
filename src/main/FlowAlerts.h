#pragma once

#include <QObject>

class ChatClosing;
class DeepLinkHandler;
class QWidget;

// Shows the questions of the main window's flows over its window: the branch warning before a
// chat with unfinished work is closed or deleted, and the confirmation of a pairing link that came
// from outside. Asks through the dialog facade and hands the answer back; decides nothing itself.
class FlowAlerts : public QObject
{
    Q_OBJECT
public:
    FlowAlerts(ChatClosing& closing, DeepLinkHandler& links, QWidget* window);

private:
    void showBranchWarning();
    void showPairing();

    ChatClosing& m_closing;
    DeepLinkHandler& m_links;
    QWidget* m_window;
    bool m_warningShown = false;
    bool m_pairingShown = false;
};
