#pragma once

#include "main/MainReplies.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class ChatRef;

// The branch control of a chat that runs on a git branch of its own: a tap asks the home base how
// the branch stands, and the answer opens a menu that merges the branch into its base, opens or
// shows its pull request, or (after a confirmation) discards branch, worktree and chat. Every
// outcome but a discard ends in the "Branch" notice. One request at a time: the control is off
// while one runs.
class BranchMenuModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{90'000};

    enum class Action
    {
        merge,
        pullRequest,
        // Asks for the confirmation first.
        discard,
        cancel,
    };
    struct MenuItem
    {
        QString title;
        Action action = Action::cancel;
        bool destructive = false;
        bool cancel = false;
    };

    explicit BranchMenuModel(ChatRef& chat, QObject* parent = nullptr);

    // The chat's branch; none hides the control.
    std::optional<QString> branch() const;
    // The label: the branch without a leading "tv/".
    QString labelText() const;
    QString accessibleName() const;
    bool isBusy() const { return m_busy; }
    const std::optional<BranchStatus>& status() const { return m_status; }

    // The control's tap: fetches the status, then opens the menu.
    void loadStatus();

    // The menu, open after a fetch succeeded.
    bool isMenuOpen() const { return m_menuOpen; }
    QString menuTitle() const;
    QList<MenuItem> menuItems() const;
    // Any choice closes the menu.
    void choose(Action action);

    // The discard confirmation.
    bool isConfirmingDiscard() const { return m_confirmDiscard; }
    QString discardTitle() const;
    QString discardMessage() const;
    void answerDiscard(bool discard);

    // The "Branch" notice and the pull request it can open.
    std::optional<QString> notice() const { return m_notice; }
    std::optional<QUrl> noticeLink() const { return m_link; }
    // "Open": asks for the pull request in the desktop's browser; either button closes the notice.
    void openNoticeLink();
    void closeNotice();

    // The menu's title for a status: "<n> ahead" or "nothing new", "<n> behind <base>",
    // "<n> uncommitted" or "clean", "PR open", joined by " · ".
    static QString statusLine(const BranchStatus& status);

Q_SIGNALS:
    void changed();
    // Branch, worktree and chat are gone: the screen closes.
    void discarded();
    // The user asked to see the pull request (a web address).
    void linkOpenRequested(const QUrl& link);

private:
    void act(const QString& action);
    void setBusy(bool busy);
    void setNotice(const QString& text, const std::optional<QUrl>& link = std::nullopt);

    ChatRef& m_chat;
    bool m_busy = false;
    std::optional<BranchStatus> m_status;
    bool m_menuOpen = false;
    bool m_confirmDiscard = false;
    std::optional<QString> m_notice;
    std::optional<QUrl> m_link;
};
