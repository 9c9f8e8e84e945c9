#pragma once

#include <QObject>
#include <QSet>

class ChatAlert;
class SessionDetailModel;

// Puts the chat screen's questions and failures in front of the user through the dialog facade:
// the "Rename chat" alert with its name field, the failure alerts, and the branch menu, its
// discard confirmation and its notice. Each shows while its model state asks for it, and the
// answer goes back to the model, which clears that state.
class SessionAlerts : public QObject
{
    Q_OBJECT
public:
    explicit SessionAlerts(SessionDetailModel& model, QObject* parent = nullptr);

    // Shows every alert whose state is set now (a screen built while one is pending).
    void showPending();

private:
    void watch(ChatAlert& alert);
    void showAlert(ChatAlert* alert);
    void showRename();
    void showBranch();

    SessionDetailModel& m_model;
    QSet<ChatAlert*> m_alerts;
    QSet<ChatAlert*> m_showing;
    bool m_renameShown = false;
    bool m_menuShown = false;
    bool m_discardShown = false;
    bool m_noticeShown = false;
};
