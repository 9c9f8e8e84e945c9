#include "sidebar/SessionListState.h"

#include "core/CloudPrefs.h"

#include <QHash>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace {

const QString kOrderKey = QStringLiteral("agentRowOrder");
const QString kUnpinnedKey = QStringLiteral("unpinnedShells");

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
    const QStringList unpinned = storedTexts(CloudPrefs::value(kUnpinnedKey));
    return SessionListState(storedTexts(CloudPrefs::value(kOrderKey)),
                            QSet<QString>(unpinned.begin(), unpinned.end()));
}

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

QList<AgentRow> SessionListState::rows(const SidebarInputs& inputs,
                                       const std::optional<QString>& baseId) const
{
    QList<AgentRow> candidates;
    for (const Session& s : inputs.sessions) {
        if (!baseId || s.baseId == *baseId)
            candidates.append(AgentRow::chat(s));
    }
    for (const TerminalRef& t : inputs.terminals) {
        if ((!baseId || t.baseId == *baseId) && isPinned(t))
            candidates.append(AgentRow::shell(t));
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
        keys.append({positions.value(candidates[i].id(), -1), i});
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (b.position >= 0)
            return a.position >= 0 && a.position < b.position;
        return a.position >= 0 || a.incoming < b.incoming;
    });
    QList<AgentRow> out;
    out.reserve(candidates.size());
    for (const Key& key : keys)
        out.append(candidates[key.incoming]);
    return out;
}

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

    const QSet<QString> section(staying.begin(), staying.end());
    QStringList order = staying;
    for (const QString& id : std::as_const(m_order)) {
        if (!section.contains(id))
            order.append(id);
    }
    m_order = order;
    CloudPrefs::set(textList(m_order.mid(0, kStoredOrderLimit)), kOrderKey);
}

void SessionListState::setShellPinned(const SidebarInputs& inputs, const TerminalRef& terminal, bool pinned)
{
    const QString key = shellKey(terminal);
    if (pinned)
        m_unpinned.remove(key);
    else
        m_unpinned.insert(key);
    QStringList kept;
    for (const TerminalRef& t : inputs.terminals) {
        const QString k = shellKey(t);
        if (m_unpinned.contains(k) && !kept.contains(k))
            kept.append(k);
    }
    CloudPrefs::set(textList(kept), kUnpinnedKey);
}

QList<TreeFolder> SessionListState::tree(const SidebarInputs& inputs, const HomeBase& base,
                                         const QDateTime& now)
{
    struct Dated
    {
        qint64 date;
        TreeItem item;
    };
    QList<Dated> items;
    for (const Session& s : inputs.sessions) {
        if (s.baseId == base.id) {
            TreeItem item = TreeItem::pinnedChat(s);
            items.append({sortKey(item.date(now)), std::move(item)});
        }
    }
    for (const TerminalRef& t : inputs.terminals) {
        if (t.baseId == base.id) {
            TreeItem item = TreeItem::shell(t);
            items.append({sortKey(item.date(now)), std::move(item)});
        }
    }
    const auto macs = inputs.macSessions.constFind(base.id);
    if (macs != inputs.macSessions.constEnd()) {
        for (const MacSession& m : *macs) {
            TreeItem item = TreeItem::macSession(m);
            items.append({sortKey(item.date(now)), std::move(item)});
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Dated& a, const Dated& b) { return a.date > b.date; });

    QList<TreeFolder> folders;
    QHash<QString, qsizetype> folderAt;
    for (Dated& dated : items) {
        const QString name = dated.item.folderName();
        auto found = folderAt.constFind(name);
        if (found == folderAt.constEnd()) {
            found = folderAt.insert(name, folders.size());
            folders.append({name, {}});
        }
        folders[*found].items.append(std::move(dated.item));
    }
    return folders;
}
