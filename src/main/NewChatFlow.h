#pragma once

#include "core/ChatEnums.h"
#include "core/HomeBase.h"
#include "core/Session.h"
#include "main/ContentView.h"
#include "main/TerminalTarget.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The end of the New chat flow: once the pickers have named the base, the agent or a shell, and
// the folder, this asks the home base to start the chat or the shell, lists what it made and
// opens it. Also makes shells for a chat's code blocks (terminalTargets()). Every failure ends as
// the window's error sentence; nothing is retried. Lives as a child of its ContentView.
class NewChatFlow : public QObject
{
    Q_OBJECT
public:
    explicit NewChatFlow(ContentView& view);

    // The folder picker of a chat picked path (and a branch name when the chat gets its own
    // branch): starts the chat with the base, agent and model that presented it.
    void chatFolderPicked(const NewChatPickers::PendingAdd& add, const QString& path,
                          const std::optional<QString>& branch);
    // The folder picker of a shell picked path: starts a shell there with nothing to type.
    void terminalFolderPicked(const HomeBase& base, const QString& path);

    // POST /sessions; the new chat is appended and opened alone on the path.
    void createChat(const HomeBase& base, SessionKind kind, const std::optional<QString>& model,
                    const std::optional<QString>& cwd, const std::optional<QString>& worktree);
    // POST /terminals; the new shell is appended and opened: on top of the current screen with
    // the command waiting to be typed, or alone on the path without one.
    void createTerminal(const HomeBase& base, const QString& cwd, const std::optional<QString>& command);

    // The shells a chat's code blocks can send to: the chat's own base first, then the other
    // listed bases, each only when it said it offers shells.
    QList<TerminalTarget> terminalTargets(const Session& chat);

    // The request bodies, as sent.
    static QJsonObject chatBody(SessionKind kind, const std::optional<QString>& model,
                                const std::optional<QString>& cwd, const std::optional<QString>& worktree);
    static QJsonObject terminalBody(const QString& cwd);
    // Whether the synced "defaultAutoMode" asks for new chats to approve on their own.
    static bool defaultAutoMode();

private:
    ContentView& m_view;
};
