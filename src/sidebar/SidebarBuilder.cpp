#include "sidebar/SidebarBuilder.h"

#include "core/LocalBase.h"
#include "sidebar/UsageMeters.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

using Kind = SidebarRow::Kind;
using Inputs = std::shared_ptr<const SidebarInputs>;

SidebarNode heading(const QString& id, const QString& text, const QString& baseId = {})
{
    SidebarNode node;
    node.row.kind = Kind::heading;
    node.row.id = id;
    node.row.text = text;
    node.row.baseId = baseId;
    return node;
}

// One build's shared pieces: the inputs, and each chat's row id made once for both of its rows.
class Build
{
public:
    Build(const Inputs& inputs, const SessionListState& state, const SidebarBuilder::Options& options)
        : in(*inputs), m_inputs(inputs), m_state(state), m_options(options)
    {}

    const SidebarInputs& in;

    const QString& chatId(qsizetype index)
    {
        QString& id = chatIdAt(index);
        if (id.isNull())
            id = chatRowId(in.sessions[index]);
        return id;
    }

    // A chat's id already made, for its other row.
    void keepChatId(qsizetype index, const QString& id) { chatIdAt(index) = id; }

    void setChatRow(SidebarRow& row, qsizetype index, const QString& baseId, bool draggable)
    {
        setBase(row, Kind::chat, chatId(index), baseId);
        row.draggable = draggable;
        row.show(&in.sessions[index]);
    }

    // A section's row from its place, made where it is kept: a base lists thousands of chats.
    void setSectionRow(SidebarRow& row, SessionListState::RowRef&& ref, const QString& baseId)
    {
        setBase(row, ref.kind == AgentRow::Kind::chat ? Kind::chat : Kind::shell, std::move(ref.id), baseId);
        row.draggable = true;
        if (ref.kind == AgentRow::Kind::chat)
            row.show(&in.sessions[ref.index]);
        else
            row.show(&in.terminals[ref.index]);
    }

    SidebarRow treeRow(const SessionListState::TreeRef& ref, const QString& baseId,
                       const QList<MacSession>* macs)
    {
        SidebarRow row;
        switch (ref.kind) {
        case TreeItem::Kind::pinned:
            row = base(Kind::treeChat, chatId(ref.index), baseId);
            row.pinned = true;
            row.show(&in.sessions[ref.index]);
            break;
        case TreeItem::Kind::mac:
            row = base(Kind::treeMac, QStringLiteral("mac:") + macs->at(ref.index).sessionId, baseId);
            row.show(&macs->at(ref.index));
            break;
        case TreeItem::Kind::shell: {
            const TerminalRef& t = in.terminals[ref.index];
            row = base(Kind::treeShell, QStringLiteral("term:") + shellKey(t), baseId);
            row.pinned = m_state.isPinned(t);
            row.show(&t);
            break;
        }
        }
        row.date = ref.date;
        return row;
    }

    const QList<MacSession>* macsOf(const QString& baseId) const
    {
        const auto found = in.macSessions.constFind(baseId);
        return found == in.macSessions.constEnd() ? nullptr : &*found;
    }

    QList<SidebarNode> usageRows();
    void appendSections(QList<SidebarNode>& out);
    void appendResults(QList<SidebarNode>& out, const QString& q);

private:
    SidebarRow base(Kind kind, const QString& id, const QString& baseId) const
    {
        SidebarRow row;
        setBase(row, kind, id, baseId);
        return row;
    }
    void setBase(SidebarRow& row, Kind kind, QString id, const QString& baseId) const
    {
        row.kind = kind;
        row.id = std::move(id);
        row.baseId = baseId;
        row.source = m_inputs;
    }
    QString& chatIdAt(qsizetype index)
    {
        // Made on first use: with every group closed, no chat has a second row.
        if (m_chatIds.isEmpty())
            m_chatIds.resize(in.sessions.size());
        return m_chatIds[index];
    }
    SidebarNode allSessionsRow(const HomeBase& b) const;
    // An open group and its folders with their entries.
    SidebarNode allSessionsGroup(const HomeBase& b, const QList<SessionListState::FolderRef>& tree);

    const Inputs& m_inputs;
    const SessionListState& m_state;
    const SidebarBuilder::Options& m_options;
    QList<QString> m_chatIds;
};

QList<SidebarNode> Build::usageRows()
{
    QList<SidebarNode> rows;
    for (const HomeBase& b : in.bases) {
        const auto report = in.usage.constFind(b.id);
        if (report == in.usage.constEnd() || !UsageMeters::showsSomething(*report))
            continue;
        SidebarNode node;
        node.row = base(Kind::usage, QStringLiteral("usage:") + b.id, b.id);
        if (in.bases.size() >= 2)
            node.row.text = b.name.toUpper();
        node.row.staleness = UsageMeters::staleness(*report, m_options.now);
        node.row.show(&*report);
        rows.append(std::move(node));
    }
    return rows;
}

SidebarNode Build::allSessionsRow(const HomeBase& b) const
{
    SidebarNode group;
    group.row.kind = Kind::allSessions;
    group.row.id = QStringLiteral("all:") + b.id;
    group.row.text = QStringLiteral("All sessions");
    group.row.baseId = b.id;
    group.row.groupKey = b.id;
    return group;
}

SidebarNode Build::allSessionsGroup(const HomeBase& b, const QList<SessionListState::FolderRef>& tree)
{
    SidebarNode group = allSessionsRow(b);
    group.row.open = true;
    const QList<MacSession>* macs = macsOf(b.id);
    group.children.reserve(tree.size());
    for (const SessionListState::FolderRef& folder : tree) {
        SidebarNode f;
        f.row.kind = Kind::folder;
        f.row.id = QStringLiteral("folder:") + folder.name;
        f.row.text = folder.name;
        f.row.baseId = b.id;
        f.row.groupKey = b.id + u'/' + folder.name;
        f.row.open = m_options.openFolders.contains(f.row.groupKey);
        f.row.count = int(folder.items.size());
        f.children.reserve(folder.items.size());
        for (const SessionListState::TreeRef& ref : folder.items)
            f.children.append({treeRow(ref, b.id, macs), {}});
        group.row.count += f.row.count;
        group.children.append(std::move(f));
    }
    return group;
}

void Build::appendSections(QList<SidebarNode>& out)
{
    QSet<QString> seenBases;
    for (const HomeBase& b : in.bases) {
        if (seenBases.contains(b.id))
            continue; // one section per base: its rows and tree are keyed by its id
        seenBases.insert(b.id);
        QList<SessionListState::RowRef> rows = m_state.rowRefs(in, b.id);
        // A closed group's rows are built when it is opened: a long-used base lists thousands of
        // entries, none of them on screen until then, and the closed group shows only their count.
        std::optional<SidebarNode> group;
        if (m_options.macOpen.contains(b.id)) {
            // Its entries list every chat a second time, under the same id.
            for (const SessionListState::RowRef& ref : std::as_const(rows)) {
                if (ref.kind == AgentRow::Kind::chat)
                    keepChatId(ref.index, ref.id);
            }
            const QList<SessionListState::FolderRef> tree = SessionListState::treeRefs(in, b, m_options.now);
            if (!tree.isEmpty())
                group = allSessionsGroup(b, tree);
        } else if (const qsizetype entries = SessionListState::treeSize(in, b); entries > 0) {
            group = allSessionsRow(b);
            group->row.count = int(entries);
        }
        if (rows.isEmpty() && !group)
            continue;
        SidebarNode section = heading(QStringLiteral("base:") + b.id, SidebarBuilder::sectionTitle(b), b.id);
        section.children.reserve(rows.size() + 1);
        for (SessionListState::RowRef& ref : rows)
            setSectionRow(section.children.emplace_back().row, std::move(ref), b.id);
        if (group)
            section.children.append(std::move(*group));
        out.append(std::move(section));
    }
    const bool phoneChats = std::any_of(in.sessions.cbegin(), in.sessions.cend(),
                                        [](const Session& s) { return s.baseId == LocalBase::phoneId(); });
    if (phoneChats) {
        SidebarNode section =
            heading(QStringLiteral("phone"), QStringLiteral("This computer"), LocalBase::phoneId());
        QList<SessionListState::RowRef> rows = m_state.rowRefs(in, LocalBase::phoneId());
        section.children.reserve(rows.size());
        for (SessionListState::RowRef& ref : rows)
            setSectionRow(section.children.emplace_back().row, std::move(ref), LocalBase::phoneId());
        out.append(std::move(section));
    }
}

void Build::appendResults(QList<SidebarNode>& out, const QString& q)
{
    QList<SidebarNode> sections;
    QSet<QString> seenBases;
    for (const HomeBase& b : in.bases) {
        if (seenBases.contains(b.id))
            continue;
        seenBases.insert(b.id);
        const QList<MacSession>* macs = macsOf(b.id);
        struct Hit
        {
            qint64 date;
            SidebarRow row;
        };
        QList<Hit> hits;
        for (const SessionListState::FolderRef& folder : SessionListState::treeRefs(in, b, m_options.now)) {
            for (const SessionListState::TreeRef& ref : folder.items) {
                SidebarRow row = treeRow(ref, b.id, macs);
                if (!SidebarBuilder::titleMatches(row.title(), q))
                    continue;
                const qint64 date = row.date;
                hits.append({date, std::move(row)});
            }
        }
        if (hits.isEmpty())
            continue;
        std::stable_sort(hits.begin(), hits.end(),
                         [](const Hit& a, const Hit& c) { return a.date > c.date; });
        SidebarNode section =
            heading(QStringLiteral("result:") + b.id, SidebarBuilder::sectionTitle(b), b.id);
        for (Hit& hit : hits)
            section.children.append({std::move(hit.row), {}});
        sections.append(std::move(section));
    }
    SidebarNode phone =
        heading(QStringLiteral("result:phone"), QStringLiteral("This computer"), LocalBase::phoneId());
    for (qsizetype i = 0; i < in.sessions.size(); ++i) {
        const Session& s = in.sessions[i];
        if (s.baseId == LocalBase::phoneId() && SidebarBuilder::titleMatches(s.title, q))
            setChatRow(phone.children.emplace_back().row, i, LocalBase::phoneId(), false);
    }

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

QList<SidebarNode> SidebarBuilder::build(const Inputs& inputs, const SessionListState& state,
                                         const Options& options)
{
    Build b(inputs, state, options);
    QList<SidebarNode> out;
    QList<SidebarNode> usage = b.usageRows();
    if (!usage.isEmpty()) {
        SidebarNode section = heading(QStringLiteral("usage"), QStringLiteral("Usage"));
        section.children = std::move(usage);
        out.append(std::move(section));
    }
    const bool empty = isEmpty(*inputs);
    if (!empty) {
        SidebarNode search;
        search.row.kind = Kind::search;
        search.row.id = QStringLiteral("search");
        out.append(std::move(search));
    }
    const QString q = trimmedQuery(options.query);
    if (!q.isEmpty()) {
        b.appendResults(out, q);
    } else if (empty) {
        SidebarNode section = heading(QStringLiteral("empty"), QStringLiteral("Your chats"));
        SidebarNode placeholder;
        placeholder.row.kind = Kind::empty;
        placeholder.row.id = QStringLiteral("empty");
        placeholder.row.text =
            emptyDescription(!inputs->bases.isEmpty(), options.phoneKey, options.offerSetUp);
        section.children.append(std::move(placeholder));
        out.append(std::move(section));
    } else {
        b.appendSections(out);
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

QString SidebarBuilder::emptyDescription(bool hasBases, bool phoneKey, bool offerSetUp)
{
    // The set-up item's words are the Home Base menu's own ("Set up this computer…").
    if (hasBases && offerSetUp)
        return QStringLiteral(
            "No home base runs here yet: Home Base \u2192 Set up this computer\u2026 starts one.");
    if (hasBases)
        return QStringLiteral("Connect to a home base to reach Claude and Grok.");
    if (phoneKey)
        return QStringLiteral("Click + to chat with Claude on this computer.");
    return QStringLiteral(
        "Set up a home base (Home Base \u2192 Set up this computer\u2026) or keep a Claude API key "
        "in the keyring.");
}

QString SidebarBuilder::noMatchText(const QString& trimmedQuery)
{
    return QStringLiteral("No titles match \u201C") + trimmedQuery + QStringLiteral("\u201D.");
}
