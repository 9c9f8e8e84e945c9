#pragma once

#include "core/HomeBase.h"
#include "core/MacSession.h"
#include "core/Session.h"
#include "main/ContentView.h"
#include "main/MainReplies.h"
#include "main/TerminalRef.h"

#include <QObject>
#include <QString>

#include <optional>

// What the sidebar's actions do to the main window's lists: closing or deleting a chat (after a
// look at its branch), adopting or deleting an agent session found on a base's machine, and
// opening or closing a shell. A chat leaves only after its base agreed (200 or 404), a shell before
// its base is asked. Failures end as the window's error sentence. Lives as a child of its view.
class ChatClosing : public QObject
{
    Q_OBJECT
public:
    // The confirmation asked for before closing or deleting a chat whose branch still holds work.
    struct BranchWarning
    {
        Session session;
        // Delete (true) or close (false).
        bool purge = false;
        QString title;
        QString message;

        QString confirmTitle() const
        {
            return purge ? QStringLiteral("Delete anyway") : QStringLiteral("Close anyway");
        }
        static QString keepTitle() { return QStringLiteral("Keep"); }

        bool operator==(const BranchWarning&) const = default;
    };

    explicit ChatClosing(ContentView& view);

    // The sidebar's actions.
    void close(const Session& chat) { checkBranch(chat, false); }
    void remove(const Session& chat) { checkBranch(chat, true); }
    void openMacSession(const HomeBase& base, const MacSession& mac) { adoptMacSession(base, mac, true); }
    void pinMacSession(const HomeBase& base, const MacSession& mac) { adoptMacSession(base, mac, false); }
    void openTerminal(const TerminalRef& terminal);

    // Closes (or deletes) at once when the chat has no branch, its base cannot be asked or the
    // branch is clean; otherwise sets branchWarning() and waits for the user.
    void checkBranch(const Session& chat, bool purge);
    // POST /sessions/<id>/close or /delete; a phone-alone chat is dropped here without a request.
    void closeChat(const Session& chat, bool purge);
    // POST /sessions/adopt; lists the chat (once) and, when open, shows it alone on the path.
    void adoptMacSession(const HomeBase& base, const MacSession& mac, bool open);
    // POST /mac-sessions/delete.
    void deleteMacSession(const HomeBase& base, const MacSession& mac);
    // Drops the shell at once, then tells its base (POST /terminals/<id>/close); says nothing.
    void closeTerminal(const TerminalRef& terminal);
    // A chat its base has already deleted (a discarded branch): it leaves the path and the list,
    // and its history goes, without asking the base.
    void forgetChat(const QString& chatKey) { dropChat(chatKey); }

    const std::optional<BranchWarning>& branchWarning() const { return m_warning; }
    // The alert's buttons: go ahead without a second check, or keep the chat.
    void confirmBranchWarning();
    void keepBranchWarning();

    // The alert for a chat's branch against its base branch; purge picks the closing sentence.
    static BranchWarning warningFor(const Session& chat, bool purge, const BranchStatus& status);
    static QString baseGoneSentence()
    {
        return QStringLiteral("That chat's home base is gone from Settings.");
    }
    static QString unsafeIdSentence()
    {
        return QStringLiteral("That chat's id can't be sent to its home base.");
    }

Q_SIGNALS:
    void branchWarningChanged();

private:
    void setWarning(const std::optional<BranchWarning>& warning);
    std::optional<HomeBase> listedBase(const QString& id) const;
    void dropChat(const QString& key);

    ContentView& m_view;
    std::optional<BranchWarning> m_warning;
};
