#include "sidebar/SidebarBuilder.h"

#include "sidebar/UsageMeters.h"

#include <algorithm>
#include <limits>

namespace {

using Kind = SidebarRow::Kind;

const QString kPhone = QStringLiteral("phone");

SidebarNode heading(const QString& id, const QString& text)
{
    SidebarNode node;
    node.row.kind = Kind::heading;
    node.row.id = id;
    node.row.text = text;
    return node;
}

SidebarRow agentRow(const AgentRow& row, const QString& baseId, bool draggable)
{
    SidebarRow out;
    out.id = row.id();
    out.baseId = baseId;
    out.draggable = draggable;
    if (row.kind == AgentRow::Kind::chat) {
        out.kind = Kind::chat;
        out.payload = row.session;
    } else {
        out.kind = Kind::shell;
        out.payload = row.terminal;
    }
    return out;
}

SidebarRow treeRow(const TreeItem& item, const QString& baseId, const SessionListState& state,
                   const QDateTime& now)
{
    SidebarRow out;
    out.id = item.id();
    out.baseId = baseId;
    out.date = item.date(now);
    switch (item.kind) {
    case TreeItem::Kind::pinned:
        out.kind = Kind::treeChat;
        out.pinned = true;
        out.payload = item.session;
        break;
    case TreeItem::Kind::mac:
        out.kind = Kind::treeMac;
        out.payload = item.mac;
        break;
    case TreeItem::Kind::shell:
        out.kind = Kind::treeShell;
        out.pinned = state.isPinned(item.terminal);
        out.payload = item.terminal;
        break;
    }
    return out;
}

// Siblings must differ by id; a repeated one (the same chat listed twice) gets a counter.
void makeIdsUnique(QList<SidebarNode>& nodes)
{
    QSet<QString> seen;
    seen.reserve(nodes.size());
    for (SidebarNode& node : nodes) {
        if (seen.contains(node.row.id)) {
            const QString base = node.row.id;
            for (int n = 2;; ++n) {
                const QString candidate = base + u'#' + QString::number(n);
                if (!seen.contains(candidate)) {
                    node.row.id = candidate;
                    break;
                }
            }
        }
        seen.insert(node.row.id);
    }
}

QList<SidebarNode> usageRows(const SidebarInputs& inputs, const QDateTime& now)
{
    QList<SidebarNode> rows;
    for (const HomeBase& base : inputs.bases) {
        const auto report = inputs.usage.constFind(base.id);
        if (report == inputs.usage.constEnd() || !UsageMeters::showsSomething(*report))
            continue;
        SidebarNode node;
        node.row.kind = Kind::usage;
        node.row.id = QStringLiteral("usage:") + base.id;
        node.row.baseId = base.id;
        if (inputs.bases.size() >= 2)
            node.row.text = base.name.toUpper();
        node.row.staleness = UsageMeters::staleness(*report, now);
        node.row.payload = *report;
        rows.append(std::move(node));
    }
    makeIdsUnique(rows);
    return rows;
}

SidebarNode allSessionsGroup(const HomeBase& base, const QList<TreeFolder>& tree,
                             const SessionListState& state, const SidebarBuilder::Options& options)
{
    SidebarNode group;
    group.row.kind = Kind::allSessions;
    group.row.id = QStringLiteral("all:") + base.id;
    group.row.text = QStringLiteral("All sessions");
    group.row.baseId = base.id;
    group.row.groupKey = base.id;
    group.row.open = options.macOpen.contains(base.id);
    for (const TreeFolder& folder : tree) {
        SidebarNode f;
        f.row.kind = Kind::folder;
        f.row.id = QStringLiteral("folder:") + folder.name;
        f.row.text = folder.name;
        f.row.baseId = base.id;
        f.row.groupKey = base.id + u'/' + folder.name;
        f.row.open = options.openFolders.contains(f.row.groupKey);
        f.row.count = int(folder.items.size());
        f.children.reserve(folder.items.size());
        for (const TreeItem& item : folder.items)
            f.children.append({treeRow(item, base.id, state, options.now), {}});
        makeIdsUnique(f.children);
        group.row.count += f.row.count;
        group.children.append(std::move(f));
    }
    return group;
}

void appendSections(QList<SidebarNode>& out, const SidebarInputs& inputs, const SessionListState& state,
                    const SidebarBuilder::Options& options)
{
    QSet<QString> seenBases;
    for (const HomeBase& base : inputs.bases) {
        if (seenBases.contains(base.id))
            continue; // one section per base, as its rows and tree are keyed by its id
        seenBases.insert(base.id);
        const QList<AgentRow> rows = state.rows(inputs, base.id);
        const QList<TreeFolder> tree = SessionListState::tree(inputs, base, options.now);
        if (rows.isEmpty() && tree.isEmpty())
            continue;
        SidebarNode section = heading(QStringLiteral("base:") + base.id, SidebarBuilder::sectionTitle(base));
        section.row.baseId = base.id;
        section.children.reserve(rows.size() + 1);
        for (const AgentRow& row : rows)
            section.children.append({agentRow(row, base.id, true), {}});
        makeIdsUnique(section.children);
        if (!tree.isEmpty())
            section.children.append(allSessionsGroup(base, tree, state, options));
        out.append(std::move(section));
    }
    const bool phoneChats = std::any_of(inputs.sessions.cbegin(), inputs.sessions.cend(),
                                        [](const Session& s) { return s.baseId == kPhone; });
    if (phoneChats) {
        SidebarNode section = heading(QStringLiteral("phone"), QStringLiteral("This phone"));
        section.row.baseId = kPhone;
        for (const AgentRow& row : state.rows(inputs, kPhone))
            section.children.append({agentRow(row, kPhone, true), {}});
        makeIdsUnique(section.children);
        out.append(std::move(section));
    }
}

void appendResults(QList<SidebarNode>& out, const SidebarInputs& inputs, const SessionListState& state,
                   const SidebarBuilder::Options& options, const QString& q)
{
    QList<SidebarNode> sections;
    QSet<QString> seenBases;
    for (const HomeBase& base : inputs.bases) {
        if (seenBases.contains(base.id))
            continue;
        seenBases.insert(base.id);
        struct Hit
        {
            qint64 date;
            SidebarRow row;
        };
        QList<Hit> hits;
        for (const TreeFolder& folder : SessionListState::tree(inputs, base, options.now)) {
            for (const TreeItem& item : folder.items) {
                if (!SidebarBuilder::titleMatches(item.title(), q))
                    continue;
                SidebarRow row = treeRow(item, base.id, state, options.now);
                const qint64 date =
                    row.date.isValid() ? row.date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
                hits.append({date, std::move(row)});
            }
        }
        if (hits.isEmpty())
            continue;
        std::stable_sort(hits.begin(), hits.end(),
                         [](const Hit& a, const Hit& b) { return a.date > b.date; });
        SidebarNode section =
            heading(QStringLiteral("result:") + base.id, SidebarBuilder::sectionTitle(base));
        section.row.baseId = base.id;
        for (Hit& hit : hits)
            section.children.append({std::move(hit.row), {}});
        makeIdsUnique(section.children);
        sections.append(std::move(section));
    }
    SidebarNode phone = heading(QStringLiteral("result:phone"), QStringLiteral("This phone"));
    phone.row.baseId = kPhone;
    for (const Session& s : inputs.sessions) {
        if (s.baseId == kPhone && SidebarBuilder::titleMatches(s.title, q))
            phone.children.append({agentRow(AgentRow::chat(s), kPhone, false), {}});
    }
    makeIdsUnique(phone.children);

    if (sections.isEmpty() && phone.children.isEmpty()) {
        SidebarNode none;
        none.row.kind = Kind::noMatch;
        none.row.id = QStringLiteral("nomatch");
        none.row.text = SidebarBuilder::noMatchText(q);
        out.append(std::move(none));
        return;
    }
    out.append(sections);
    if (!phone.children.isEmpty())
        out.append(std::move(phone));
}

} // namespace

QList<SidebarNode> SidebarBuilder::build(const SidebarInputs& inputs, const SessionListState& state,
                                         const Options& options)
{
    QList<SidebarNode> out;
    QList<SidebarNode> usage = usageRows(inputs, options.now);
    if (!usage.isEmpty()) {
        SidebarNode section = heading(QStringLiteral("usage"), QStringLiteral("Usage"));
        section.children = std::move(usage);
        out.append(std::move(section));
    }
    const bool empty = isEmpty(inputs);
    if (!empty) {
        SidebarNode search;
        search.row.kind = Kind::search;
        search.row.id = QStringLiteral("search");
        out.append(std::move(search));
    }
    const QString q = trimmedQuery(options.query);
    if (!q.isEmpty()) {
        appendResults(out, inputs, state, options, q);
    } else if (empty) {
        SidebarNode section = heading(QStringLiteral("empty"), QStringLiteral("Your chats"));
        SidebarNode placeholder;
        placeholder.row.kind = Kind::empty;
        placeholder.row.id = QStringLiteral("empty");
        placeholder.row.text = emptyDescription(!inputs.bases.isEmpty(), options.phoneKey);
        section.children.append(std::move(placeholder));
        out.append(std::move(section));
    } else {
        appendSections(out, inputs, state, options);
    }
    return out;
}

bool SidebarBuilder::isEmpty(const SidebarInputs& inputs)
{
    if (!inputs.sessions.isEmpty() || !inputs.terminals.isEmpty())
        return false;
    return std::all_of(inputs.macSessions.cbegin(), inputs.macSessions.cend(),
                       [](const QList<MacSession>& list) { return list.isEmpty(); });
}

QString SidebarBuilder::trimmedQuery(const QString& query)
{
    qsizetype start = 0, end = query.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(query[start]))
        ++start;
    while (end > start && blank(query[end - 1]))
        --end;
    return query.mid(start, end - start);
}

bool SidebarBuilder::titleMatches(const QString& title, const QString& trimmedQuery)
{
    return title.contains(trimmedQuery, Qt::CaseInsensitive);
}

QString SidebarBuilder::sectionTitle(const HomeBase& base)
{
    return QStringLiteral("On ") + (base.name.isEmpty() ? base.host : base.name);
}

QString SidebarBuilder::emptyDescription(bool hasBases, bool phoneKey)
{
    if (hasBases)
        return QStringLiteral("Connect to a home base to reach Claude and Grok.");
    if (phoneKey)
        return QStringLiteral("Tap + to chat with Claude on this phone.");
    return QStringLiteral("Add a home base, or a Claude API key, in Settings.");
}

QString SidebarBuilder::noMatchText(const QString& trimmedQuery)
{
    return QStringLiteral("No titles match \u201C") + trimmedQuery + QStringLiteral("\u201D.");
}
