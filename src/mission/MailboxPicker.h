#pragma once

#include <QWidget>

class MissionScreenState;
class QToolButton;

// The Email section's switch between the inbox and the sent mail ("Mailbox": "Inbox", "Sent"),
// bound to the screen's `emailSent`.
class MailboxPicker : public QWidget
{
    Q_OBJECT
public:
    explicit MailboxPicker(MissionScreenState& state, QWidget* parent = nullptr);

    QToolButton* inbox() const { return m_inbox; }
    QToolButton* sent() const { return m_sent; }

private:
    void follow();

    MissionScreenState& m_state;
    QToolButton* m_inbox = nullptr;
    QToolButton* m_sent = nullptr;
};
