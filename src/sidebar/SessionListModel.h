#pragma once

#include "sidebar/SessionListState.h"
#include "sidebar/SidebarAction.h"
#include "sidebar/SidebarInputs.h"
#include "sidebar/SidebarRow.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ChatNaming;
class ContentView;

// The sessions sidebar as a model: what the main window holds (chats, bases, agent sessions, usage
// reports, shells, read from its ContentModel on every change), the sidebar's own view state (the
// search text, which groups are open, the stored row order and unpinned shells), the list built
// from both (content(), rebuilt on every change, nothing of it cached), and the rows' actions, which
// it hands to the main window's flows: opening, closing and deleting chats, naming them, adopting
// and deleting agent sessions, opening and closing shells. Lives as long as its sidebar; every new
// sidebar starts with all groups closed and an empty search. Main thread only.
//
// One chat changing in place (its activity written every few hundred ms while a reply streams)
// does not build the list again when the chat's place cannot change: with its base's "All
// sessions" group closed and no search, the chat shows as one row of its section, whose order is
// the window's and the user's, never the chat's time. The chat is then updated where the rows
// point, and rowChanged names its row. Otherwise (the group lists it by time and folder, a search
// by title and time) the list is built again and compared as on any change.
class SessionListModel : public QObject
{
    Q_OBJECT
public:
    // Tells whether a Messages API key is stored for the phone-alone mode. Runs off the main thread
    // (it may ask the keychain). The phone-alone mode registers it; without it there is no key.
    using PhoneKeyProbe = std::function<bool()>;
    static void setPhoneKeyProbe(PhoneKeyProbe probe);
    // Tells whether the home base on this computer still waits to be set up, so the empty list
    // names the way to set it up. Asked on the main thread at every rebuild; the app registers it,
    // and without it nothing is offered.
    using SetUpProbe = std::function<bool()>;
    static void setSetUpProbe(SetUpProbe probe);

    // naming names chats for "Name from context"; both outlive the model.
    SessionListModel(ContentView& view, ChatNaming& naming, QObject* parent = nullptr);
    ~SessionListModel() override;

    const QList<SidebarNode>& content() const { return m_content; }
    const SidebarInputs& inputs() const { return *m_inputs; }
    const SessionListState& state() const { return m_state; }

    // The rows of a base's section and its "All sessions" tree, as the list shows them now.
    QList<AgentRow> rows(const std::optional<QString>& baseId) const
    {
        return m_state.rows(*m_inputs, baseId);
    }
    QList<TreeFolder> tree(const HomeBase& base) const;

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    // The trimmed search text is not empty: the list shows search results.
    bool isSearching() const;

    // A group's disclosure: the "All sessions" group of a base or one of its folders.
    bool isOpen(const SidebarRow& group) const;
    void setOpen(const SidebarRow& group, bool open);

    // The user dragged rows of the section of baseId.
    void saveOrder(const QString& baseId, const QList<int>& sources, int destination);
    void setShellPinned(const TerminalRef& terminal, bool pinned);

    // Activating a row: a chat opens on the navigation path, a shell opens alone in its pane, an
    // agent session not in use is adopted and opened, a group opens or closes. Other rows do nothing.
    // Rows come by value: an action may build the list again, and the copy keeps what it shows.
    void activate(SidebarRow row);
    // The row's context-menu actions, in menu order; none for rows that have none.
    static QList<SidebarAction> actions(const SidebarRow& row);
    void trigger(SidebarRow row, const SidebarAction& action);

    // The full refresh of every base with fresh usage numbers; isRefreshing() until it ends.
    void refresh();
    bool isRefreshing() const { return m_refreshing; }

    // The app's focus-search command: the view puts the keyboard focus into the search field.
    void focusSearch() { Q_EMIT focusSearchRequested(); }
    // Time moved on: texts that depend on it (the age of usage numbers) are built again.
    void clockTicked() { rebuild(); }
    // When content() was last built, by the scheduler's clock.
    QDateTime builtAt() const { return m_builtAt; }
    // Some chat's agent is working: its row animates.
    bool hasWorkingChat() const;
    // Some chat in the list is of a base that answered its last request for chats.
    bool hasChatOfAnsweringBase() const;

    // The answer of the phone key probe (nothing while unknown).
    std::optional<bool> phoneKey() const { return m_phoneKey; }

Q_SIGNALS:
    // content() was built again.
    void contentChanged();
    // The row rowId of the section sectionId (a top row of content()) shows a chat that changed in
    // place: the same row in the same place. content() was not built again.
    void rowChanged(const QString& sectionId, const QString& rowId);
    void queryChanged(const QString& query);
    void refreshingChanged(bool refreshing);
    void focusSearchRequested();

private:
    // ownChats: the chats copied at once rather than shared with the window's list until it changes.
    void readInputs(bool ownChats = false);
    void rebuild();
    // One chat changed in place; false when its row cannot be named (the list must be built again).
    bool updateChat(const QString& chatKey);
    void probePhoneKey();
    std::optional<HomeBase> listedBase(const QString& id) const;

    ContentView& m_view;
    ChatNaming& m_naming;
    // Replaced as a whole on every change; the built rows point into it. Only updateChat changes a
    // chat in it, in place, where the rows already point, once its chats are this model's alone.
    std::shared_ptr<SidebarInputs> m_inputs;
    // Where each chat key first stands in m_inputs->sessions, made on the first chat changed after
    // the inputs were read; empty until then.
    QHash<QString, qsizetype> m_chatAt;
    // Chats whose agent is working, in m_inputs.
    qsizetype m_working = 0;
    SessionListState m_state;
    QString m_query;
    QSet<QString> m_macOpen;
    QSet<QString> m_openFolders;
    std::optional<bool> m_phoneKey;
    bool m_probing = false;
    bool m_refreshing = false;
    QList<SidebarNode> m_content;
    QDateTime m_builtAt;
};
