/*
 * Ties the model, the navigation stack, the sheets and the sidebar row into one window. The
 * constructors differ only in how they make the model; init() then builds the helpers around it
 * and connects them. After that, signals drive it: the polling loop hears when a chat enters or
 * leaves the path, and a new Mission Control identity makes the window recapture its base and
 * announce its root. Chats open by key: the path gets the route, and destination() looks up what
 * it leads to on each call.
 */
#include "main/ContentView.h"

#include "main/ChatClosing.h"
#include "main/DeepLinkHandler.h"

#include "core/DeepLink.h"
#include "core/Drafts.h"
#include "main/MacSidebarLink.h"
#include "main/RefreshLoop.h"
#include "main/ShellBindings.h"
#include "platform/KeyValueStore.h"

#include <QPointer>

QString ContentView::Destination::title() const
{
    switch (kind) {
    case Kind::session:
        return session ? session->title : QString();
    case Kind::sessionNotFound:
        return sessionNotFoundText();
    case Kind::terminal:
        return terminal.title;
    case Kind::homeBaseNotFound:
        return homeBaseNotFoundText();
    }
    return QString();
}

ContentView::ContentView(ShellBindings* shell, QObject* parent) : QObject(parent), m_shell(shell)
{
    m_model = new ContentModel(this);
    init();
}

ContentView::ContentView(ShellBindings* shell, ContentModel::BaseSource bases, QObject* parent)
    : QObject(parent), m_shell(shell)
{
    m_model = new ContentModel(std::move(bases), this);
    init();
}

ContentView::~ContentView() = default;

void ContentView::init()
{
    m_navigation = new NavigationStack(this);
    m_sheets = new ContentSheets(*m_model, this);
    m_pickers = new NewChatPickers(*m_model, this);
    // The loop pauses while a chat is open, and refreshes once when the last one goes.
    connect(m_navigation, &NavigationStack::chatOnPathChanged, this,
            [this](bool chatOnPath) { m_model->loop().setChatOnPath(chatOnPath); });
    // These three receive the whole view, so they are made once the model, navigation, sheets and
    // pickers exist for its accessors to return.
    m_links = new DeepLinkHandler(*this);
    m_closing = new ChatClosing(*this);
    m_sidebarLink = new MacSidebarLink(m_shell, *this);
    m_identity = m_model->missionIdentity();
    m_capturedMissionBase = missionBase();
    // Until a base offers Mission Control, the window opens on the chats with Agents chosen, not on
    // an empty Today. Once the user picks a row the choice is theirs for good.
    if (m_shell && !missionBase() && m_shell->selection() == MissionSection::today) {
        m_shell->setSelection(MissionSection::agents);
        m_rowChosenByWindow = true;
        connect(m_shell, &ShellBindings::selectionChanged, this, [this] {
            if (!m_choosingRow)
                m_rowChosenByWindow = false;
        });
        // Nor does it move the user once they have gone anywhere: the row is theirs then too.
        connect(m_navigation, &NavigationStack::pathChanged, this, [this] { m_rowChosenByWindow = false; });
    }
    m_rootKind = rootKind();
    connect(m_model, &ContentModel::missionIdentityChanged, this, [this](const QString& identity) {
        if (identity == m_identity)
            return;
        // Mission Control is built afresh, and captures its base anew.
        m_identity = identity;
        m_capturedMissionBase = missionBase();
        m_rootKind = rootKind();
        Q_EMIT rootChanged();
        // While the window chose the row and the user has gone nowhere, Mission Control arriving
        // takes the first row back, and leaving gives the chats back.
        if (m_rowChosenByWindow && m_shell) {
            // setSelection can raise selectionChanged before it returns. Without this mark the
            // handler above would take the window's own move for the user's and clear
            // m_rowChosenByWindow, and the row would no longer follow Mission Control.
            m_choosingRow = true;
            m_shell->setSelection(missionBase() ? MissionSection::today : MissionSection::agents);
            m_choosingRow = false;
        }
    });
}

ContentView::RootKind ContentView::rootKind() const
{
    if (missionBase())
        return RootKind::missionControl;
    if (m_shell && m_shell->selection() != MissionSection::agents)
        return RootKind::missionUnavailable;
    return RootKind::sessionsSidebar;
}

void ContentView::start()
{
    m_model->loop().start();
}

void ContentView::stop()
{
    m_model->loop().stop();
}

ContentView::Destination ContentView::destination(const Route& route) const
{
    Destination d;
    if (route.isChat()) {
        d.session = m_model->session(route.chatKey);
        d.kind = d.session ? Destination::Kind::session : Destination::Kind::sessionNotFound;
        return d;
    }
    d.terminal = route.terminal;
    for (const HomeBase& b : m_model->bases()) {
        if (b.id == route.terminal.baseId) {
            d.base = b;
            break;
        }
    }
    // A shell route is judged by its base alone: it still leads to a terminal after
    // forgetTerminal() has taken the shell off the list, since the route carries its own ref.
    d.kind = d.base ? Destination::Kind::terminal : Destination::Kind::homeBaseNotFound;
    return d;
}

bool ContentView::writeSession(const QString& chatKey, const Session& session)
{
    return m_model->replaceSession(chatKey, session);
}

QString ContentView::themeMode()
{
    return KeyValueStore::standard().string(QStringLiteral("themeMode")).value_or(QStringLiteral("dos"));
}

QString ContentView::missionSource()
{
    return KeyValueStore::standard().string(QStringLiteral("missionSource")).value_or(QString());
}

QString ContentView::emailSource()
{
    return KeyValueStore::standard().string(QStringLiteral("emailSource")).value_or(QString());
}

QString ContentView::textsSource()
{
    return KeyValueStore::standard().string(QStringLiteral("textsSource")).value_or(QString());
}

QString ContentView::calendarSource()
{
    return KeyValueStore::standard().string(QStringLiteral("calendarSource")).value_or(QString());
}

void ContentView::reloadCommand()
{
    m_model->reloadCommand();
}

void ContentView::setScenePhase(ScenePhase phase)
{
    // The phase starts as active, so a first call with active ends here: the loop isn't told and
    // no signal goes out.
    if (phase == m_scenePhase)
        return;
    m_scenePhase = phase;
    // Only an active window is polled; leaving the active phase saves every chat.
    m_model->loop().setActive(phase == ScenePhase::active);
    Q_EMIT scenePhaseChanged(phase);
}

void ContentView::forgetTerminal(const TerminalRef& ref)
{
    // Shell ids count only together with their base: forgetting b1/7 keeps b2/7, a shell with the
    // same id on another base.
    const QString key = ref.baseId + u'/' + ref.id;
    QList<TerminalRef> kept;
    for (const TerminalRef& t : m_model->terminals()) {
        if (t.baseId + u'/' + t.id != key)
            kept.append(t);
    }
    m_model->setTerminals(kept);
}

void ContentView::openAgentChat(const QString& remoteId, const QString& message,
                                const std::optional<HomeBase>& base)
{
    // The caller's base wins; otherwise it is the one captured when Mission Control was last
    // built. With neither, the call ends before the message is queued.
    const std::optional<HomeBase> target = base ? base : m_capturedMissionBase;
    if (!target)
        return;
    const QString key = chatKey(target->id, remoteId);
    // Queued before the fetch, so the message is already waiting under the chat's key when the
    // callback opens the chat.
    queuePendingMessage(message, key);
    // The callback runs even when the request failed, so the path is set regardless and
    // destination() gives sessionNotFound if the key still isn't listed. The request can outlast
    // the view, hence the QPointer.
    m_model->fetchSessions(*target, [self = QPointer(this), key] {
        if (self)
            self->m_navigation->setPath({Route::chat(key)});
    });
}

void ContentView::openURL(const QString& link)
{
    m_links->openURL(link);
}

void ContentView::openChat(const QString& key)
{
    if (m_model->session(key)) {
        m_navigation->setPath({Route::chat(key)});
        return;
    }
    // A light pass without fresh usage still fetches the chat lists. The path is set afterwards
    // whether or not the chat turned up, replacing whatever was open.
    m_model->refresh(true, false, [self = QPointer(this), key] {
        if (self)
            self->m_navigation->setPath({Route::chat(key)});
    });
}
