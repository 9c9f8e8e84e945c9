#pragma once

#include "core/HomeBase.h"
#include "core/MissionSection.h"
#include "core/Session.h"
#include "main/ContentModel.h"
#include "main/ContentSheets.h"
#include "main/NavigationStack.h"
#include "main/NewChatPickers.h"
#include "main/Route.h"
#include "main/ShellBindings.h"
#include "main/TerminalRef.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class MacSidebarLink;

// The main window's content as a model: what each route leads to, the root screen (the chat list or
// Mission Control), the window's phase, and the hooks the app shell and the menu commands call. It
// owns the navigation stack (`path`), the settings sheet with the alerts, and the pickers of the
// New chat flow, each an object of its own. The chats, bases and answers of the home bases live in
// its ContentModel, which also runs the refresh loop. Main thread only.
class ChatClosing;
class DeepLinkHandler;

class ContentView : public QObject
{
    Q_OBJECT
public:
    enum class ScenePhase
    {
        active,
        inactive,
        background,
    };

    enum class RootKind
    {
        sessionsSidebar,
        missionControl,
        // No base offers Mission Control, and the shell's sidebar shows one of its screens.
        missionUnavailable,
    };

    // What a route leads to right now. Built afresh from the current state on every call, so a
    // chat or base that disappeared turns its screen into the matching "not found" text.
    struct Destination
    {
        enum class Kind
        {
            session,
            sessionNotFound,
            terminal,
            homeBaseNotFound,
        };
        Kind kind = Kind::sessionNotFound;
        std::optional<Session> session; // session
        std::optional<HomeBase> base;   // terminal
        TerminalRef terminal;           // terminal

        // The page's title: the chat's or shell's title, or the "not found" sentence.
        QString title() const;
    };

    static QString navigationTitle() { return QStringLiteral("Quorrel"); }
    static QString sessionNotFoundText() { return QStringLiteral("Session not found"); }
    // Why a Mission Control screen chosen in the sidebar is empty.
    static QString missionUnavailableText()
    {
        return QStringLiteral(
            "No home base offers Mission Control yet. It shows here as soon as one does: Home Base "
            "\u2192 Set up this computer\u2026 starts one here on your notes folder. Your chats are "
            "under Agents.");
    }
    static QString homeBaseNotFoundText() { return QStringLiteral("Home base not found"); }

    // shell: the app shell's sidebar state, or nullptr where no shell hosts the content.
    explicit ContentView(ShellBindings* shell = nullptr, QObject* parent = nullptr);
    // The same over another source of the home-base list.
    ContentView(ShellBindings* shell, ContentModel::BaseSource bases, QObject* parent = nullptr);
    ~ContentView() override;

    ContentModel& model() const { return *m_model; }
    ShellBindings* shell() const { return m_shell; }
    // The handlers of links, continued activities and closing chats that act on this view.
    DeepLinkHandler& links() const { return *m_links; }
    ChatClosing& closing() const { return *m_closing; }

    // The content came on screen / went away: the refresh loop runs in between (a full refresh first).
    void start();
    void stop();

    // The parts it owns: the navigation stack, the settings sheet with the alerts, and the pickers
    // of the New chat flow.
    NavigationStack& navigation() const { return *m_navigation; }
    ContentSheets& sheets() const { return *m_sheets; }
    NewChatPickers& pickers() const { return *m_pickers; }

    Destination destination(const Route& route) const;
    // Writes a pushed chat's edits back; dropped when the chat is no longer listed.
    bool writeSession(const QString& chatKey, const Session& session);

    // The root of the stack: Mission Control when it has a base. Without one, the chat list where
    // no shell sidebar hosts the content or the sidebar shows Agents; on any other screen of the
    // sidebar, a page that says why that screen is empty.
    RootKind rootKind() const;
    std::optional<HomeBase> missionBase() const { return m_model->missionSources().missionBase(); }
    std::optional<HomeBase> emailBase() const { return m_model->missionSources().emailBase(); }
    std::optional<HomeBase> textsBase() const { return m_model->missionSources().textsBase(); }
    // Changes exactly when Mission Control must be built afresh.
    QString missionIdentity() const { return m_model->missionIdentity(); }
    int pendingPermissions() const { return m_model->pendingPermissions(); }
    // Mission Control's own section bar shows only where no shell sidebar drives the section.
    bool showsMissionBar() const { return m_shell == nullptr; }

    // Stored preferences read by the views.
    static QString themeMode();
    static QString missionSource();
    static QString emailSource();
    static QString textsSource();
    static QString calendarSource();

    // Hooks of the shell and the menu commands.
    void reloadCommand();
    void setScenePhase(ScenePhase phase);
    ScenePhase scenePhase() const { return m_scenePhase; }
    // A shell ended: it leaves `terminals`; its route stays on the path.
    void forgetTerminal(const TerminalRef& ref);

    // Mission Control's hand-off of a chat one of its jobs started: the message is queued for the
    // chat, its base's chats are fetched, then the chat opens alone on the path.
    void openAgentChat(const QString& remoteId, const QString& message, const std::optional<HomeBase>& base);
    // The app's own links: a chat link opens that chat, a screen link goes back to the root and
    // shows that screen, "new" starts the New chat flow. Anything else is ignored here.
    void openURL(const QString& link);
    // Opens a chat by key; when it is not listed, first a light refresh.
    void openChat(const QString& key);

Q_SIGNALS:
    // The root may have changed kind or Mission Control its identity.
    void rootChanged();
    // The window became active, or stopped being active.
    void scenePhaseChanged(ContentView::ScenePhase phase);

private:
    void init();

    QPointer<ShellBindings> m_shell;
    DeepLinkHandler* m_links = nullptr;
    ChatClosing* m_closing = nullptr;
    ContentModel* m_model = nullptr;
    MacSidebarLink* m_sidebarLink = nullptr;
    NavigationStack* m_navigation = nullptr;
    ContentSheets* m_sheets = nullptr;
    NewChatPickers* m_pickers = nullptr;
    // The sidebar's row is the window's own choice (no base offered Mission Control at start), not
    // yet the user's; m_choosingRow marks the window's own changes of it.
    bool m_rowChosenByWindow = false;
    bool m_choosingRow = false;
    ScenePhase m_scenePhase = ScenePhase::active;
    // The Mission Control base as of the last time Mission Control was built, the fallback base of
    // its agent hand-off.
    std::optional<HomeBase> m_capturedMissionBase;
    QString m_identity;
    RootKind m_rootKind = RootKind::sessionsSidebar;
};
