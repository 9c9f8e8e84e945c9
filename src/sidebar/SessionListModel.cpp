/*
 * Turns a snapshot of the window's content and the sidebar's own view state into a list of rows,
 * and passes what the user does with a row on to the window. Signals from ContentModel lead to
 * readInputs and then rebuild, while a change of a single chat first tries updateChat, which
 * announces just that row. Changes of the view state, such as the search text or an open group,
 * rebuild from the snapshot already held. m_inputs joins these paths: it has to be read before a
 * list is built, and the built rows point into it.
 */
#include "sidebar/SessionListModel.h"

#include "core/LocalBase.h"
#include "main/ChatClosing.h"
#include "main/ChatNaming.h"
#include "main/ContentModel.h"
#include "main/ContentView.h"
#include "platform/OffThread.h"
#include "platform/Scheduler.h"
#include "sidebar/SidebarBuilder.h"

#include <QPointer>

#include <algorithm>

namespace {

using Kind = SidebarRow::Kind;
using Action = SidebarAction;

// Made at its first use, so a probe can be registered before any model exists. All models share
// the one probe, and the setter assigns through the returned reference.
SessionListModel::PhoneKeyProbe& registeredProbe()
{
    static SessionListModel::PhoneKeyProbe probe;
    return probe;
}

SessionListModel::SetUpProbe& registeredSetUpProbe()
{
    static SessionListModel::SetUpProbe probe;
    return probe;
}

// pin matters only to pinShell, where trigger passes it to setShellPinned as the state to set.
Action action(Action::Kind kind, const QString& title, const QString& symbol, Action::Tint tint,
              bool pin = false)
{
    return {kind, title, symbol, tint, pin};
}

} // namespace

// Registering asks nothing by itself: a model that already exists uses the new probe at its next
// probePhoneKey, which runs when the settings sheet closes.
void SessionListModel::setPhoneKeyProbe(PhoneKeyProbe probe)
{
    registeredProbe() = std::move(probe);
}

// Takes effect at each model's next rebuild; registering does not start one.
void SessionListModel::setSetUpProbe(SetUpProbe probe)
{
    registeredSetUpProbe() = std::move(probe);
}

SessionListModel::SessionListModel(ContentView& view, ChatNaming& naming, QObject* parent)
    : QObject(parent), m_view(view), m_naming(naming), m_state(SessionListState::stored())
{
    ContentModel& model = view.model();
    // Whichever list changed, all of them are read again, so one snapshot never mixes lists from
    // different moments.
    const auto changed = [this] {
        readInputs();
        rebuild();
    };
    connect(&model, &ContentModel::sessionsChanged, this, changed);
    connect(&model, &ContentModel::sessionChanged, this, [this](const QString& chatKey) {
        if (updateChat(chatKey))
            return;
        // More changes of this chat are likely to follow (a reply streams): the next one finds the
        // chats here its own.
        readInputs(true);
        rebuild();
    });
    connect(&model, &ContentModel::basesChanged, this, changed);
    connect(&model, &ContentModel::macSessionsChanged, this, changed);
    connect(&model, &ContentModel::usageChanged, this, changed);
    connect(&model, &ContentModel::terminalsChanged, this, changed);
    // A key may have been stored in Settings meanwhile.
    connect(&view.sheets(), &ContentSheets::showSettingsChanged, this, [this](bool shown) {
        if (!shown)
            probePhoneKey();
    });
    // The order matters: m_inputs is null until readInputs has run, and both rebuild and the
    // handler of the probe's answer use it.
    readInputs();
    rebuild();
    probePhoneKey();
}

SessionListModel::~SessionListModel() = default;

// Fills a new snapshot instead of changing the old one, because the rows shown still point into
// the old one until rebuild replaces them. Callers therefore follow this with rebuild.
void SessionListModel::readInputs(bool ownChats)
{
    const ContentModel& model = m_view.model();
    auto inputs = std::make_shared<SidebarInputs>();
    // Shared with the window's list, which copies itself away at its next change and leaves these
    // chats to this model alone; ownChats: copied now.
    inputs->sessions = model.sessions();
    if (ownChats)
        inputs->sessions.detach();
    inputs->bases = model.bases();
    inputs->macSessions = model.macSessions();
    inputs->usage = model.usage();
    inputs->terminals = model.terminals();
    m_inputs = std::move(inputs);
    // The places kept here belong to the replaced list; the next updateChat that needs them makes
    // them again.
    m_chatAt.clear();
    m_working = std::count_if(m_inputs->sessions.cbegin(), m_inputs->sessions.cend(),
                              [](const Session& s) { return s.attention() == Attention::working; });
}

// Every check that can refuse comes before the first change to the chat, so after false the caller
// can simply read the inputs and build again, with nothing half applied.
bool SessionListModel::updateChat(const QString& chatKey)
{
    if (isSearching())
        return false;
    QList<Session>& sessions = m_inputs->sessions;
    if (m_chatAt.isEmpty()) {
        // From the end, so that a key listed twice stands for its first chat, as in the window's list.
        m_chatAt.reserve(sessions.size());
        for (qsizetype i = sessions.size() - 1; i >= 0; --i)
            m_chatAt.insert(sessions[i].chatKey(), i);
    }
    // The window's list holds the same chats in the same order as these inputs: the chat stands at
    // the same place in both.
    const QList<Session>& listed = m_view.model().sessions();
    const auto found = m_chatAt.constFind(chatKey);
    // Changed in place only while no one else holds these chats: changing shared ones would copy
    // them away from where the rows point.
    if (found == m_chatAt.constEnd() || listed.size() != sessions.size() || !sessions.isDetached())
        return false;
    Session& chat = sessions[*found];
    const Session& now = listed[*found];
    // The base decides the section a chat is shown in, so a chat that now has another identity is
    // not patched but goes through a full build.
    if (now.baseId != chat.baseId || now.remoteId != chat.remoteId)
        return false;
    // A base's open "All sessions" group files the chat by time and folder: its place may change.
    const bool phone = chat.baseId == LocalBase::phoneId();
    if (!phone && m_macOpen.contains(chat.baseId))
        return false;
    // Read before the chat is overwritten, since the count of working chats moves by the
    // difference: a chat that stops working adds 0 - 1 = -1, one that stays working adds 1 - 1 =
    // 0.
    const bool wasWorking = chat.attention() == Attention::working;
    chat = now;
    // Code that reads a chat through its row can't count on its messages: after a change in place
    // they are gone from this copy.
    chat.messages.clear();
    m_working += (chat.attention() == Attention::working) - qsizetype(wasWorking);
    // Shown in its base's section, or in the phone's; a base not listed shows none of its chats.
    QString section;
    if (phone)
        section = QStringLiteral("phone");
    else if (listedBase(chat.baseId))
        section = QStringLiteral("base:") + chat.baseId;
    // A chat without a section has no row to announce. It still counts as handled, because its
    // data and the working count are up to date and a new list would show nothing different.
    if (!section.isEmpty())
        Q_EMIT rowChanged(section, chatRowId(chat));
    return true;
}

// Works on the snapshot as it stands, so a change in the window needs readInputs first. The time
// is taken once, which makes builtAt() exactly the time the rows were built with.
void SessionListModel::rebuild()
{
    SidebarBuilder::Options options;
    options.query = m_query;
    // While the probe has not answered, the list is built as if no key were stored; probePhoneKey
    // corrects that later.
    options.phoneKey = m_phoneKey.value_or(false);
    const SetUpProbe& setUp = registeredSetUpProbe();
    // The probe is tested first because calling an empty std::function throws.
    options.offerSetUp = setUp && setUp();
    options.macOpen = m_macOpen;
    options.openFolders = m_openFolders;
    options.now = Scheduler::shared().now();
    m_builtAt = options.now;
    m_content = SidebarBuilder::build(m_inputs, m_state, options);
    Q_EMIT contentChanged();
}

// Only one question runs at a time: a call made while one is under way is dropped, not queued.
// Without a registered probe m_phoneKey stays unknown.
void SessionListModel::probePhoneKey()
{
    const PhoneKeyProbe probe = registeredProbe();
    if (!probe || m_probing)
        return;
    m_probing = true;
    // The keychain may take its time: it is asked on a worker, and the answer applied here while
    // this model still exists.
    OffThread::run(OffThread::secrets(), this, probe, [this](bool stored) {
        m_probing = false;
        // An unknown m_phoneKey equals neither true nor false, so the first answer is always
        // stored, even when it is false. Later answers that change nothing end here.
        if (m_phoneKey == stored)
            return;
        m_phoneKey = stored;
        // The key only chooses the empty list's sentence: a list of chats stays as built.
        if (SidebarBuilder::isEmpty(*m_inputs))
            rebuild();
    });
}

QList<TreeFolder> SessionListModel::tree(const HomeBase& base) const
{
    return SessionListState::tree(*m_inputs, base, Scheduler::shared().now());
}

// Compares the text as typed, so an added space also rebuilds and is announced. The list is built
// before queryChanged, so a listener already finds content() matching the new text.
void SessionListModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
    Q_EMIT queryChanged(m_query);
}

bool SessionListModel::isSearching() const
{
    return !SidebarBuilder::trimmedQuery(m_query).isEmpty();
}

// The two kinds of group keep their keys in separate sets. For an "All sessions" row the key has
// to be the base's id, since updateChat looks base ids up in m_macOpen.
bool SessionListModel::isOpen(const SidebarRow& group) const
{
    if (group.kind == Kind::allSessions)
        return m_macOpen.contains(group.groupKey);
    if (group.kind == Kind::folder)
        return m_openFolders.contains(group.groupKey);
    return false;
}

void SessionListModel::setOpen(const SidebarRow& group, bool open)
{
    QSet<QString>* set = nullptr;
    if (group.kind == Kind::allSessions)
        set = &m_macOpen;
    else if (group.kind == Kind::folder)
        set = &m_openFolders;
    // Neither a row that is no group nor a group already in the wanted state causes a rebuild.
    if (!set || set->contains(group.groupKey) == open)
        return;
    if (open)
        set->insert(group.groupKey);
    else
        set->remove(group.groupKey);
    rebuild();
}

// sources and destination count the section's rows as m_state derives them from m_inputs, so they
// have to come from the list as currently shown.
void SessionListModel::saveOrder(const QString& baseId, const QList<int>& sources, int destination)
{
    m_state.saveOrder(*m_inputs, sources, destination, baseId);
    rebuild();
}

void SessionListModel::setShellPinned(const TerminalRef& terminal, bool pinned)
{
    m_state.setShellPinned(*m_inputs, terminal, pinned);
    rebuild();
}

// Gives a copy, which stays valid when an action leads to new inputs while it is still using the
// base.
std::optional<HomeBase> SessionListModel::listedBase(const QString& id) const
{
    for (const HomeBase& base : m_inputs->bases) {
        if (base.id == id)
            return base;
    }
    return std::nullopt;
}

void SessionListModel::activate(SidebarRow row)
{
    switch (row.kind) {
    case Kind::chat:
    case Kind::treeChat:
        if (const Session* s = row.session())
            m_view.navigation().push(Route::chat(s->chatKey()));
        return;
    case Kind::shell:
    case Kind::treeShell:
        if (const TerminalRef* t = row.terminal())
            m_view.closing().openTerminal(*t);
        return;
    case Kind::treeMac:
        if (const MacSession* m = row.mac(); m && !m->inUse) {
            // The base may have left the list since the row was built; then nothing is opened.
            if (const std::optional<HomeBase> base = listedBase(row.baseId))
                m_view.closing().openMacSession(*base, *m);
        }
        return;
    case Kind::allSessions:
    case Kind::folder:
        // The click toggles: setOpen gets the opposite of the present state and builds the list
        // again.
        setOpen(row, !isOpen(row));
        return;
    // The kinds without an effect are spelled out instead of using a default, so compilers that
    // check enum switches can point here when a kind is added.
    case Kind::heading:
    case Kind::usage:
    case Kind::search:
    case Kind::noMatch:
    case Kind::empty:
        return;
    }
}

// Depends on the row alone. trigger calls it again to check an action, so whatever is offered here
// is also what may be carried out.
QList<SidebarAction> SessionListModel::actions(const SidebarRow& row)
{
    const QString unpin = QStringLiteral("Unpin"), pinSlash = QStringLiteral("pin.slash");
    switch (row.kind) {
    case Kind::chat:
        return {action(Action::Kind::nameChat, QStringLiteral("Name from context"),
                       QStringLiteral("text.badge.star"), Action::Tint::accent),
                action(Action::Kind::deleteChat, QStringLiteral("Delete"), QStringLiteral("trash"),
                       Action::Tint::destructive),
                action(Action::Kind::closeChat, QStringLiteral("Close"), QStringLiteral("xmark"),
                       Action::Tint::grey)};
    // A section lists only pinned shells (rowRefs leaves the others out), so this row offers Unpin
    // and never Pin.
    case Kind::shell:
        return {action(Action::Kind::closeShell, QStringLiteral("Close"), QStringLiteral("xmark"),
                       Action::Tint::destructive),
                action(Action::Kind::pinShell, unpin, pinSlash, Action::Tint::grey, false)};
    // Unpinning a chat in the tree is the same operation as Close on its section row: both carry
    // closeChat.
    case Kind::treeChat:
        return {action(Action::Kind::closeChat, unpin, pinSlash, Action::Tint::grey)};
    case Kind::treeMac:
        if (row.inUse())
            return {};
        return {
            action(Action::Kind::deleteMac, QStringLiteral("Delete"), QStringLiteral("trash"),
                   Action::Tint::destructive),
            action(Action::Kind::pinMac, QStringLiteral("Pin"), QStringLiteral("pin"), Action::Tint::accent)};
    case Kind::treeShell: {
        QList<SidebarAction> out{action(Action::Kind::closeShell, QStringLiteral("Close"),
                                        QStringLiteral("xmark"), Action::Tint::destructive)};
        // The flag in the action is the state to reach, not the present one: a pinned shell gets
        // Unpin with false, an unpinned one Pin with true.
        if (row.pinned)
            out.append(action(Action::Kind::pinShell, unpin, pinSlash, Action::Tint::grey, false));
        else
            out.append(action(Action::Kind::pinShell, QStringLiteral("Pin"), QStringLiteral("pin"),
                              Action::Tint::accent, true));
        return out;
    }
    case Kind::heading:
    case Kind::usage:
    case Kind::search:
    case Kind::allSessions:
    case Kind::folder:
    case Kind::noMatch:
    case Kind::empty:
        return {};
    }
    return {};
}

void SessionListModel::trigger(SidebarRow row, const SidebarAction& action)
{
    // Drops an action the row does not offer, for example deleteMac on an agent session that is in
    // use.
    if (!actions(row).contains(action))
        return;
    ChatClosing& closing = m_view.closing();
    const Session* session = row.session();
    const TerminalRef* terminal = row.terminal();
    const MacSession* mac = row.mac();
    switch (action.kind) {
    case Action::Kind::nameChat:
        if (session)
            m_naming.nameChat(*session);
        return;
    case Action::Kind::deleteChat:
        if (session)
            closing.remove(*session);
        return;
    case Action::Kind::closeChat:
        if (session)
            closing.close(*session);
        return;
    case Action::Kind::closeShell:
        if (terminal)
            closing.closeTerminal(*terminal);
        return;
    case Action::Kind::pinShell:
        if (terminal)
            setShellPinned(*terminal, action.pin);
        return;
    case Action::Kind::deleteMac:
    case Action::Kind::pinMac:
        if (!mac)
            return;
        // Both operations need the base itself, not just its id; when it is no longer listed,
        // neither runs.
        if (const std::optional<HomeBase> base = listedBase(row.baseId)) {
            if (action.kind == Action::Kind::deleteMac)
                closing.deleteMacSession(*base, *mac);
            else
                closing.pinMacSession(*base, *mac);
        }
        return;
    }
}

void SessionListModel::refresh()
{
    if (m_refreshing)
        return;
    // Flag and signal come before the call, so even a callback that runs at once reports false
    // after true.
    m_refreshing = true;
    Q_EMIT refreshingChanged(true);
    // The callback may come after the sidebar is gone; the QPointer is null by then. The test of
    // m_refreshing keeps a repeated callback from announcing the end twice.
    m_view.model().refresh(false, true, [self = QPointer<SessionListModel>(this)] {
        if (!self || !self->m_refreshing)
            return;
        self->m_refreshing = false;
        Q_EMIT self->refreshingChanged(false);
    });
}

bool SessionListModel::hasWorkingChat() const
{
    return m_working > 0;
}

// A base with no entry in reach counts as not answering, and an empty list of chats gives false.
bool SessionListModel::hasChatOfAnsweringBase() const
{
    const QHash<QString, bool>& reach = m_view.model().reach();
    return std::any_of(m_inputs->sessions.cbegin(), m_inputs->sessions.cend(),
                       [&reach](const Session& s) { return reach.value(s.baseId, false); });
}
