#include "main/ContentView.h"

#include "main/ChatClosing.h"
#include "main/DeepLinkHandler.h"

#include "core/DeepLink.h"
#include "core/Drafts.h"
#include "main/MacSidebarLink.h"
#include "main/ModelPicker.h"
#include "main/RefreshLoop.h"
#include "main/ShellBindings.h"
#include "platform/KeyValueStore.h"
#include "platform/Scheduler.h"

#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The pause between one presentation of the New chat flow closing and the next one opening.
constexpr auto kPresentationPause = 350ms;

QString storedText(const QString& key, const QString& fallback = QString())
{
    return KeyValueStore::standard().string(key).value_or(fallback);
}

} // namespace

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
        // While the window chose the row, Mission Control arriving takes the first row back (unless
        // a chat is being read), and leaving gives the chats back.
        if (m_rowChosenByWindow && m_shell && (!missionBase() || m_path.isEmpty())) {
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

void ContentView::setPath(const QList<Route>& path)
{
    if (path == m_path)
        return;
    const bool hadChat = chatOnPath();
    m_path = path;
    Q_EMIT pathChanged();
    const bool hasChat = chatOnPath();
    // The loop pauses while a chat is open, and refreshes once when the last one goes.
    if (hasChat != hadChat)
        m_model->loop().setChatOnPath(hasChat);
}

void ContentView::push(const Route& route)
{
    QList<Route> next = m_path;
    next.append(route);
    setPath(next);
}

void ContentView::pop()
{
    if (m_path.isEmpty())
        return;
    QList<Route> next = m_path;
    next.removeLast();
    setPath(next);
}

bool ContentView::chatOnPath() const
{
    return std::any_of(m_path.cbegin(), m_path.cend(), [](const Route& r) { return r.isChat(); });
}

std::optional<QString> ContentView::chatOnScreen() const
{
    if (m_path.isEmpty() || !m_path.last().isChat())
        return std::nullopt;
    return m_path.last().chatKey;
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
    d.kind = d.base ? Destination::Kind::terminal : Destination::Kind::homeBaseNotFound;
    return d;
}

bool ContentView::writeSession(const QString& chatKey, const Session& session)
{
    return m_model->replaceSession(chatKey, session);
}

QString ContentView::themeMode()
{
    return storedText(QStringLiteral("themeMode"), QStringLiteral("dos"));
}

QString ContentView::missionSource()
{
    return storedText(QStringLiteral("missionSource"));
}

QString ContentView::emailSource()
{
    return storedText(QStringLiteral("emailSource"));
}

QString ContentView::textsSource()
{
    return storedText(QStringLiteral("textsSource"));
}

QString ContentView::calendarSource()
{
    return storedText(QStringLiteral("calendarSource"));
}

void ContentView::setShowSettings(bool show)
{
    if (show == m_showSettings)
        return;
    m_showSettings = show;
    Q_EMIT showSettingsChanged(show);
}

void ContentView::closeSettings()
{
    if (!m_showSettings)
        return;
    setShowSettings(false);
    m_model->settingsDismissed();
}

void ContentView::setChoosingBase(bool choosing)
{
    if (choosing == m_choosingBase)
        return;
    m_choosingBase = choosing;
    Q_EMIT choosingBaseChanged(choosing);
}

void ContentView::closeBaseDialog()
{
    setChoosingBase(false);
}

void ContentView::setChoosingKind(bool choosing)
{
    if (choosing == m_choosingKind)
        return;
    m_choosingKind = choosing;
    Q_EMIT choosingKindChanged(choosing);
}

void ContentView::closeModelPicker()
{
    setChoosingKind(false);
}

void ContentView::modelChosen(const ModelOption& option)
{
    if (!m_pendingBase)
        return;
    const ModelChoice choice = ModelPickerModel::choiceFor(option);
    const HomeBase base = *m_pendingBase;
    ModelPickerModel::handOffLater(this, [this, base, choice] {
        setPendingAdd(PendingAdd{base, choice.kind, choice.model});
    });
}

void ContentView::terminalChosen()
{
    if (!m_pendingBase)
        return;
    const HomeBase base = *m_pendingBase;
    ModelPickerModel::handOffLater(this, [this, base] { setPendingTerminal(base); });
}

void ContentView::setPendingBase(const std::optional<HomeBase>& base)
{
    if (base == m_pendingBase)
        return;
    m_pendingBase = base;
    Q_EMIT pendingBaseChanged();
}

void ContentView::setPendingAdd(const std::optional<PendingAdd>& add)
{
    if (add == m_pendingAdd)
        return;
    m_pendingAdd = add;
    Q_EMIT pendingAddChanged();
}

void ContentView::setPendingTerminal(const std::optional<HomeBase>& base)
{
    if (base == m_pendingTerminal)
        return;
    m_pendingTerminal = base;
    Q_EMIT pendingTerminalChanged();
}

void ContentView::startNewChat()
{
    const QList<HomeBase>& bases = m_model->bases();
    if (bases.size() == 1) {
        setPendingBase(bases.first());
        setChoosingKind(true);
    } else if (bases.size() >= 2) {
        setChoosingBase(true);
    } else {
        m_model->setAddError(noBaseSentence());
    }
}

void ContentView::chooseBase(const HomeBase& base)
{
    setChoosingBase(false);
    setPendingBase(base);
    Scheduler::shared().after(kPresentationPause, this, [this] { setChoosingKind(true); });
}

void ContentView::reloadCommand()
{
    m_model->reloadCommand();
}

void ContentView::setScenePhase(ScenePhase phase)
{
    if (phase == m_scenePhase)
        return;
    m_scenePhase = phase;
    // Only an active window is polled; leaving the active phase saves every chat.
    m_model->loop().setActive(phase == ScenePhase::active);
    Q_EMIT scenePhaseChanged(phase);
}

void ContentView::forgetTerminal(const TerminalRef& ref)
{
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
    const std::optional<HomeBase> target = base ? base : m_capturedMissionBase;
    if (!target)
        return;
    const QString key = chatKey(target->id, remoteId);
    queuePendingMessage(message, key);
    m_model->fetchSessions(*target, [self = QPointer(this), key] {
        if (self)
            self->setPath({Route::chat(key)});
    });
}

void ContentView::openURL(const QString& link)
{
    m_links->openURL(link);
}

void ContentView::openChat(const QString& key)
{
    if (m_model->session(key)) {
        setPath({Route::chat(key)});
        return;
    }
    m_model->refresh(true, false, [self = QPointer(this), key] {
        if (self)
            self->setPath({Route::chat(key)});
    });
}
