/*
 * Decides which rows a base's section shows and in what order, and how its "All sessions" tree is
 * sorted into folders. Both are worked out first as indexes into the inputs (rowRefs, treeRefs);
 * rows and tree then turn these into items, so an index is good only for the inputs it was made
 * from. The saved order and the unpinned shells come in through stored(). saveOrder and
 * setShellPinned change them in memory first and then write them out through CloudPrefs.
 */
#include "sidebar/SessionListState.h"

#include "core/CloudPrefs.h"

#include <QHash>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace {

// The two lists hold different texts for the same shell: the order has its row id, "term:" plus
// the shell key, while the unpinned list has the bare key.
const QString kOrderKey = QStringLiteral("agentRowOrder");
const QString kUnpinnedKey = QStringLiteral("unpinnedShells");

// Wraps each text in a QVariant of its own, one of the two forms storedTexts reads back.
QVariantList textList(const QStringList& texts)
{
    QVariantList out;
    out.reserve(texts.size());
    for (const QString& text : texts)
        out.append(text);
    return out;
}

// Sort key of a date: an unknown date counts as the earliest of all.
qint64 sortKey(const QDateTime& date)
{
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

SessionListState::SessionListState(QStringList order, QSet<QString> unpinnedShells)
    : m_order(std::move(order)), m_unpinned(std::move(unpinnedShells))
{}

SessionListState SessionListState::stored()
{
    // Held in a variable because the set is filled from a begin and an end that must belong to the
    // same list.
    const QStringList unpinned = storedTexts(CloudPrefs::value(kUnpinnedKey));
    return SessionListState(storedTexts(CloudPrefs::value(kOrderKey)),
                            QSet<QString>(unpinned.begin(), unpinned.end()));
}

// Accepts a string list or a list of variants that are all strings. One item of another type
// discards the whole list: "a" followed by the number 5 reads as empty, not as "a".
QStringList SessionListState::storedTexts(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList items = value.toList();
    QStringList out;
    out.reserve(items.size());
    for (const QVariant& item : items) {
        if (item.typeId() != QMetaType::QString)
            return {};
        out.append(item.toString());
    }
    return out;
}

// Collects chats before shells, then sorts by saved place. With the saved order c, a and the
// candidates a, b, c, d, the places are 1, -1, 0, -1 and the result is c, a, b, d. Saved ids that
// match no candidate have no effect.
QList<SessionListState::RowRef> SessionListState::rowRefs(const SidebarInputs& inputs,
                                                          const std::optional<QString>& baseId) const
{
    QList<RowRef> candidates;
    candidates.reserve(inputs.sessions.size() + inputs.terminals.size());
    for (qsizetype i = 0; i < inputs.sessions.size(); ++i) {
        const Session& s = inputs.sessions[i];
        if (!baseId || s.baseId == *baseId)
            candidates.append({AgentRow::Kind::chat, i, chatRowId(s)});
    }
    for (qsizetype i = 0; i < inputs.terminals.size(); ++i) {
        const TerminalRef& t = inputs.terminals[i];
        if ((!baseId || t.baseId == *baseId) && isPinned(t))
            candidates.append({AgentRow::Kind::terminal, i, QStringLiteral("term:") + shellKey(t)});
    }
    if (candidates.isEmpty() || m_order.isEmpty())
        return candidates;

    QHash<QString, int> positions;
    positions.reserve(m_order.size());
    for (int i = 0; i < m_order.size(); ++i) {
        if (!positions.contains(m_order[i])) // a repeated id keeps its first place
            positions.insert(m_order[i], i);
    }
    // A saved place sorts first, by place; the rest keep their incoming order behind.
    struct Key
    {
        int position; // -1: none
        int incoming;
    };
    QList<Key> keys;
    keys.reserve(candidates.size());
    for (int i = 0; i < candidates.size(); ++i)
        keys.append({positions.value(candidates[i].id, -1), i});
    // Against a row with a saved place, only a smaller saved place goes first. Against a row
    // without one, any placed row goes first, and two unplaced rows compare by incoming index.
    // Rows with equal ids share a place and stay in incoming order because the sort is stable.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (b.position >= 0)
            return a.position >= 0 && a.position < b.position;
        return a.position >= 0 || a.incoming < b.incoming;
    });
    QList<RowRef> out;
    out.reserve(candidates.size());
    // Each incoming index occurs once in keys, so no candidate is moved from twice.
    for (const Key& key : keys)
        out.append(std::move(candidates[key.incoming]));
    return out;
}

QList<AgentRow> SessionListState::rows(const SidebarInputs& inputs,
                                       const std::optional<QString>& baseId) const
{
    QList<AgentRow> out;
    for (const RowRef& ref : rowRefs(inputs, baseId))
        out.append(ref.kind == AgentRow::Kind::chat ? AgentRow::chat(inputs.sessions[ref.index])
                                                    : AgentRow::shell(inputs.terminals[ref.index]));
    return out;
}

// destination counts rows as they stood before the move, while insertAt counts only the staying
// rows before it. With rows a, b, c, d, sources 0 and 2 and destination 3, a and c move, b and d
// stay, insertAt is 1, and the result is b, a, c, d.
void SessionListState::saveOrder(const SidebarInputs& inputs, const QList<int>& sources, int destination,
                                 const std::optional<QString>& baseId)
{
    const QList<AgentRow> shown = rows(inputs, baseId);
    QStringList ids;
    ids.reserve(shown.size());
    for (const AgentRow& row : shown)
        ids.append(row.id());

    // The moved rows keep their relative order and land before the row that stood at destination.
    QSet<int> moving;
    // Indexes outside the section are ignored, and an index given twice moves its row once.
    for (int source : sources) {
        if (source >= 0 && source < ids.size())
            moving.insert(source);
    }
    QStringList moved, staying;
    int insertAt = 0;
    for (int i = 0; i < ids.size(); ++i) {
        if (moving.contains(i)) {
            moved.append(ids[i]);
        } else {
            staying.append(ids[i]);
            if (i < destination)
                ++insertAt;
        }
    }
    for (qsizetype i = 0; i < moved.size(); ++i)
        staying.insert(insertAt + i, moved[i]);

    // Ids outside this section follow in their old order: if x, a, b, y was saved and the section
    // is now b, a, the new order is b, a, x, y. That includes ids of rows that no longer exist.
    const QSet<QString> section(staying.begin(), staying.end());
    QStringList order = staying;
    for (const QString& id : std::as_const(m_order)) {
        if (!section.contains(id))
            order.append(id);
    }
    m_order = order;
    // Only the stored copy is cut. m_order keeps every id, so places beyond the limit still hold
    // in this sidebar.
    CloudPrefs::set(textList(m_order.mid(0, kStoredOrderLimit)), kOrderKey);
}

void SessionListState::setShellPinned(const SidebarInputs& inputs, const TerminalRef& terminal, bool pinned)
{
    const QString key = shellKey(terminal);
    if (pinned)
        m_unpinned.remove(key);
    else
        m_unpinned.insert(key);
    // Written in the order of the open shells, each key once. m_unpinned itself is not trimmed, so
    // a shell missing from the inputs now is still unpinned if it appears there again.
    QStringList kept;
    for (const TerminalRef& t : inputs.terminals) {
        const QString k = shellKey(t);
        if (m_unpinned.contains(k) && !kept.contains(k))
            kept.append(k);
    }
    CloudPrefs::set(textList(kept), kUnpinnedKey);
}

// Shells are filed whether pinned or not, unlike in rowRefs. Folders go by the name folderName
// gives, so paths with the same name share one.
QList<SessionListState::FolderRef> SessionListState::treeRefs(const SidebarInputs& inputs,
                                                              const HomeBase& base, const QDateTime& now)
{
    struct Dated
    {
        TreeRef ref;
        QString folder;
    };
    QList<Dated> items;
    const auto add = [&items](TreeItem::Kind kind, qsizetype index, const QDateTime& date, QString folder) {
        items.append({{kind, index, sortKey(date)}, std::move(folder)});
    };
    for (qsizetype i = 0; i < inputs.sessions.size(); ++i) {
        const Session& s = inputs.sessions[i];
        if (s.baseId == base.id)
            add(TreeItem::Kind::pinned, i, s.lastActivity, folderName(s.path));
    }
    for (qsizetype i = 0; i < inputs.terminals.size(); ++i) {
        const TerminalRef& t = inputs.terminals[i];
        // A shell with an unknown start is dated now and so sorts among the newest, whereas an
        // invalid date of a chat or agent session sorts last.
        if (t.baseId == base.id)
            add(TreeItem::Kind::shell, i, t.startedAt.value_or(now), folderName(t.path));
    }
    const auto macs = inputs.macSessions.constFind(base.id);
    if (macs != inputs.macSessions.constEnd()) {
        for (qsizetype i = 0; i < macs->size(); ++i)
            add(TreeItem::Kind::mac, i, macs->at(i).updatedDate(), folderName(macs->at(i)));
    }
    // Newest first; items of the same date keep the order they were added in: chats, shells, agent
    // sessions.
    std::stable_sort(items.begin(), items.end(),
                     [](const Dated& a, const Dated& b) { return a.ref.date > b.ref.date; });

    QList<FolderRef> folders;
    QHash<QString, qsizetype> folderAt;
    // A folder is made when its first item turns up, which after the sort is its newest. Dates 30
    // in A, 20 in B and 10 in A give A with 30 and 10, then B with 20. folderAt holds indexes,
    // which stay right while folders grows.
    for (Dated& dated : items) {
        auto found = folderAt.constFind(dated.folder);
        if (found == folderAt.constEnd()) {
            found = folderAt.insert(dated.folder, folders.size());
            folders.append({dated.folder, {}});
        }
        folders[*found].items.append(dated.ref);
    }
    return folders;
}

// Has to count by the same conditions as treeRefs: a filter changed in one must change in the
// other, or the number no longer matches the tree.
qsizetype SessionListState::treeSize(const SidebarInputs& inputs, const HomeBase& base)
{
    const auto onBase = [&base](const auto& item) { return item.baseId == base.id; };
    qsizetype size = std::count_if(inputs.sessions.cbegin(), inputs.sessions.cend(), onBase) +
                     std::count_if(inputs.terminals.cbegin(), inputs.terminals.cend(), onBase);
    const auto macs = inputs.macSessions.constFind(base.id);
    if (macs != inputs.macSessions.constEnd())
        size += macs->size();
    return size;
}

QList<TreeFolder> SessionListState::tree(const SidebarInputs& inputs, const HomeBase& base,
                                         const QDateTime& now)
{
    QList<TreeFolder> out;
    // Empty when the base has no agent sessions; treeRefs then yields no mac entries, so the list
    // is never indexed.
    const QList<MacSession> macs = inputs.macSessions.value(base.id);
    for (const FolderRef& folder : treeRefs(inputs, base, now)) {
        TreeFolder f{folder.name, {}};
        for (const TreeRef& ref : folder.items) {
            switch (ref.kind) {
            case TreeItem::Kind::pinned:
                f.items.append(TreeItem::pinnedChat(inputs.sessions[ref.index]));
                break;
            case TreeItem::Kind::shell:
                f.items.append(TreeItem::shell(inputs.terminals[ref.index]));
                break;
            case TreeItem::Kind::mac:
                f.items.append(TreeItem::macSession(macs[ref.index]));
                break;
            }
        }
        out.append(std::move(f));
    }
    return out;
}
