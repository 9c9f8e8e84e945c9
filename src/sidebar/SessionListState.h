#pragma once

#include "sidebar/AgentRow.h"
#include "sidebar/SidebarInputs.h"
#include "sidebar/TreeItem.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The sidebar's stored view state and the rules that order and group its rows: the user's row
// order (`agentRowOrder`, row ids, dragged into place) and the shells kept out of the home-base
// sections (`unpinnedShells`, shell keys). Both are read once when a sidebar is made, then kept here
// and written back (synced to the user's other computers) after each change; the sidebar never
// rereads them, so another computer's change shows in a sidebar made later.
class SessionListState
{
public:
    static constexpr int kStoredOrderLimit = 300;

    // Starts empty; stored() reads the saved values.
    SessionListState() = default;
    SessionListState(QStringList order, QSet<QString> unpinnedShells);
    static SessionListState stored();

    const QStringList& order() const { return m_order; }
    const QSet<QString>& unpinnedShells() const { return m_unpinned; }
    bool isPinned(const TerminalRef& terminal) const { return !m_unpinned.contains(shellKey(terminal)); }

    // The rows of a base's section (every base's rows without an id): its chats, then its pinned
    // shells, each in the window's order; rows with a saved place come first, in saved order.
    QList<AgentRow> rows(const SidebarInputs& inputs, const std::optional<QString>& baseId) const;
    // The user dragged the rows at sources of a base's section before the row at destination (the
    // end when it is the count): that section's ids lead the new order, every other saved id keeps
    // its place behind them. Stores at most the first 300 ids.
    void saveOrder(const SidebarInputs& inputs, const QList<int>& sources, int destination,
                   const std::optional<QString>& baseId);
    // Puts a shell among its base's rows or keeps it out; stores the keys of the unpinned shells
    // that still exist (gone ones stay here only).
    void setShellPinned(const SidebarInputs& inputs, const TerminalRef& terminal, bool pinned);

    // A base's "All sessions" tree: its chats, shells and agent sessions, newest first, in folders
    // ordered by their newest item. now dates the shells whose start is unknown.
    static QList<TreeFolder> tree(const SidebarInputs& inputs, const HomeBase& base, const QDateTime& now);

    // The same rows and tree as places in the inputs, for building the list without copying what
    // the rows show: a row is a chat (index into sessions) or a shell (into terminals); a tree
    // entry also may be an agent session (into the base's list of macSessions).
    struct RowRef
    {
        AgentRow::Kind kind;
        qsizetype index;
        QString id;
    };
    struct TreeRef
    {
        TreeItem::Kind kind;
        qsizetype index;
        // ms since 1970; the earliest of all when unknown.
        qint64 date;
    };
    struct FolderRef
    {
        QString name;
        QList<TreeRef> items;
    };
    QList<RowRef> rowRefs(const SidebarInputs& inputs, const std::optional<QString>& baseId) const;
    static QList<FolderRef> treeRefs(const SidebarInputs& inputs, const HomeBase& base, const QDateTime& now);
    // How many entries treeRefs() files, without filing them.
    static qsizetype treeSize(const SidebarInputs& inputs, const HomeBase& base);

    // A stored list of texts; anything else reads as empty.
    static QStringList storedTexts(const QVariant& value);

private:
    QStringList m_order;
    QSet<QString> m_unpinned;
};
