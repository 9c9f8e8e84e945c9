#include "app/PageHost.h"

#include "app/MacCommands.h"
#include "core/Drafts.h"
#include "main/ChatNaming.h"
#include "main/NewChatFlow.h"
#include "main/ShellBindings.h"
#include "mission/MissionControlModel.h"
#include "app/MacCommands.h"
#include "mission/MissionControlView.h"
#include "panes/TerminalScreen.h"
#include "panes/TerminalScreenWidget.h"
#include "session/SessionDetailModel.h"
#include "session/SessionDetailView.h"
#include "sidebar/SessionListModel.h"
#include "sidebar/SessionListView.h"
#include "ui/PlaceholderPage.h"

#include <QPointer>

#include <algorithm>

namespace {

// The title Mission Control stands under until its screen is built: the screen chosen in the
// shell's sidebar, or Mission Control's own name where no shell hosts it.
QString missionTitle(const ContentView& view)
{
    if (ShellBindings* shell = view.shell())
        return title(shell->selection());
    return QStringLiteral("Mission Control");
}

} // namespace

PageHost::PageHost(ContentView& view, QWidget* parent) : QStackedWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("PageHost"));
    ContentModel& model = view.model();
    m_naming = new ChatNaming(model, this);
    connect(&view.navigation(), &NavigationStack::pathChanged, this, &PageHost::syncPages);
    connect(&view, &ContentView::rootChanged, this, &PageHost::rebuildRoot);
    connect(&model, &ContentModel::sessionsChanged, this, &PageHost::syncPages);
    connect(&model, &ContentModel::sessionChanged, this, &PageHost::retitleChat);
    connect(&model, &ContentModel::basesChanged, this, &PageHost::syncPages);
    // Mission Control switches its sections itself; without a base, the root follows the sidebar:
    // the chat list on Agents, the page that says why on any other screen.
    if (ShellBindings* shell = view.shell()) {
        connect(shell, &ShellBindings::selectionChanged, this, [this] {
            if (!qobject_cast<MissionControlView*>(m_root))
                rebuildRoot();
        });
    }
    rebuildRoot();
    syncPages();
}

QList<QWidget*> PageHost::pages() const
{
    QList<QWidget*> out;
    out.reserve(m_pages.size());
    for (const Page& page : m_pages)
        out.append(page.widget);
    return out;
}

void PageHost::rebuildRoot()
{
    // The chat list keeps its search, open groups and scroll position while it stays the root.
    if (qobject_cast<SessionListView*>(m_root) && m_view.rootKind() == ContentView::RootKind::sessionsSidebar)
        return;
    QWidget* old = m_root;
    m_root = makeRoot();
    insertWidget(0, m_root);
    if (old) {
        removeWidget(old);
        old->deleteLater();
    }
    setCurrentIndex(count() - 1);
    Q_EMIT pagesChanged();
}

void PageHost::retitleChat(const QString& chatKey)
{
    // A chat changed in place: it is still there, so its pages stay and only their title may move.
    for (const Page& page : std::as_const(m_pages)) {
        if (page.route.isChat() && page.route.chatKey == chatKey)
            retitle(page.widget, m_view.destination(page.route).title());
    }
}

void PageHost::syncPages()
{
    // Each route on the path takes the page its route had before (the first one not taken yet);
    // a page whose destination changed kind (its chat or base went away, or came back) is made
    // afresh in its place, and pages whose routes left the path go.
    QList<Page> previous = m_pages;
    m_pages.clear();
    for (const Route& route : m_view.navigation().path()) {
        const ContentView::Destination destination = m_view.destination(route);
        const auto kept = std::find_if(previous.begin(), previous.end(),
                                       [&route](const Page& page) { return page.route == route; });
        Page page{route, destination.kind, nullptr};
        if (kept != previous.end()) {
            page.widget = kept->widget;
            if (kept->kind != destination.kind) {
                removeWidget(page.widget);
                page.widget->deleteLater();
                page.widget = nullptr;
            }
            previous.erase(kept);
        }
        if (page.widget)
            retitle(page.widget, destination.title());
        else
            page.widget = makePage(route, destination);
        m_pages.append(page);
    }
    for (const Page& gone : std::as_const(previous)) {
        removeWidget(gone.widget);
        gone.widget->deleteLater();
    }

    // The stack in path order above the root.
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        QWidget* widget = m_pages[i].widget;
        if (indexOf(widget) != i + 1) {
            removeWidget(widget);
            insertWidget(int(i) + 1, widget);
        }
    }
    setCurrentIndex(count() - 1);
    Q_EMIT pagesChanged();
}

QWidget* PageHost::makeRoot()
{
    const ContentView::RootKind kind = m_view.rootKind();
    if (kind == ContentView::RootKind::sessionsSidebar)
        return makeSessionsSidebar(this);
    if (kind == ContentView::RootKind::missionControl) {
        if (const std::optional<HomeBase> base = m_view.missionBase())
            return makeMissionControl(*base);
    }
    // No base offers Mission Control: the screen chosen in the sidebar says why it is empty.
    const QString title = missionTitle(m_view);
    auto* root = new PlaceholderPage(title, this);
    root->setObjectName(QStringLiteral("MissionControl"));
    root->setWindowTitle(title);
    root->setDetail(ContentView::missionUnavailableText());
    return root;
}

QWidget* PageHost::makeMissionControl(const HomeBase& base)
{
    // Where no shell sidebar picks the section, the screen keeps its own.
    ShellBindings* shell = m_view.shell();
    if (!shell)
        shell = m_ownSelection ? m_ownSelection : (m_ownSelection = new ShellBindings(this));
    auto* model = new MissionControlModel(base, m_view.emailBase(), m_view.textsBase(), *shell);
    ContentView* view = &m_view;
    connect(model, &MissionControlModel::agentChatRequested, view, &ContentView::openAgentChat);
    connect(model, &MissionControlModel::newChatRequested, &view->pickers(), &NewChatPickers::startNewChat);
    model->setAgentsBadge(m_view.pendingPermissions());
    connect(&m_view.model(), &ContentModel::pendingPermissionsChanged, model,
            &MissionControlModel::setAgentsBadge);
    model->setChatPushed(m_view.navigation().chatOnPath());
    connect(&m_view.navigation(), &NavigationStack::pathChanged, model,
            [view, model] { model->setChatPushed(view->navigation().chatOnPath()); });
    model->setSceneActive(m_view.scenePhase() == ContentView::ScenePhase::active);
    connect(&m_view, &ContentView::scenePhaseChanged, model, [model](ContentView::ScenePhase phase) {
        model->setSceneActive(phase == ContentView::ScenePhase::active);
    });
    auto* root = new MissionControlView(
        model, [this](QWidget* parent) { return makeSessionsSidebar(parent); }, this);
    connect(root, &MissionControlView::toolbarChanged, this, &PageHost::pagesChanged);
    connect(&MacCommands::shared(), &MacCommands::focusSearch, root, &MissionControlView::focusSearch);
    connect(&MacCommands::shared(), &MacCommands::actions, root, [root](const MacCommands::Action& action) {
        // Go → Refresh does what F5 does on the screen shown, and nothing under a pushed page.
        if (action.kind == MacCommands::Action::Kind::refresh && root->isVisible())
            root->refresh();
    });
    return root;
}

QWidget* PageHost::makeSessionsSidebar(QWidget* parent)
{
    auto* model = new SessionListModel(m_view, *m_naming);
    auto* sidebar = new SessionListView(*model, parent);
    model->setParent(sidebar);
    connect(&MacCommands::shared(), &MacCommands::focusSearch, model, &SessionListModel::focusSearch);
    // Inside Mission Control the screen's own refresh covers the list.
    if (parent == this) {
        connect(&MacCommands::shared(), &MacCommands::actions, model,
                [model, sidebar](const MacCommands::Action& action) {
                    if (action.kind == MacCommands::Action::Kind::refresh && sidebar->isVisible())
                        model->refresh();
                });
    }
    sidebar->setWindowTitle(ContentView::navigationTitle());
    return sidebar;
}

QWidget* PageHost::makePage(const Route& route, const ContentView::Destination& destination)
{
    if (destination.kind == ContentView::Destination::Kind::session && destination.session) {
        auto* model = new SessionDetailModel(m_view, destination.session->chatKey());
        auto* screen = new SessionDetailView(model, this);
        screen->setWindowTitle(destination.title());
        // The shells the chat can hand text to: its own base's first, then the other bases', each
        // only when the base says it runs shells.
        const auto updateTargets = [this, model] {
            if (const std::optional<Session> chat = m_view.model().session(model->chatKey()))
                model->setTerminalTargets(newChatFlow().terminalTargets(*chat));
        };
        updateTargets();
        connect(&m_view.model(), &ContentModel::aboutChanged, model, updateTargets);
        connect(&m_view.model(), &ContentModel::basesChanged, model, updateTargets);
        return screen;
    }
    if (destination.kind == ContentView::Destination::Kind::terminal && destination.base) {
        // A shell that ends leaves the list of shells; its page stays until its route goes.
        const TerminalRef ref = destination.terminal;
        auto* screen =
            new TerminalScreen(*destination.base, ref, [view = QPointer<ContentView>(&m_view), ref] {
                if (view)
                    view->forgetTerminal(ref);
            });
        return new TerminalScreenWidget(screen, this);
    }
    auto* page = new PlaceholderPage(destination.title(), this);
    page->setWindowTitle(destination.title());
    // A chat its base no longer has: what the user was writing in it stays to be read and copied.
    if (destination.kind == ContentView::Destination::Kind::sessionNotFound && route.isChat())
        page->setDetail(draftText(route.chatKey));
    return page;
}

NewChatFlow& PageHost::newChatFlow()
{
    // The flow belongs to the content; whoever needs it first makes it.
    if (auto* flow = m_view.findChild<NewChatFlow*>(QString(), Qt::FindDirectChildrenOnly))
        return *flow;
    return *new NewChatFlow(m_view);
}

void PageHost::retitle(QWidget* page, const QString& title)
{
    // The bar reads the title of the page on top; a screen of its own draws its own heading.
    page->setWindowTitle(title);
    if (auto* placeholder = qobject_cast<PlaceholderPage*>(page))
        placeholder->setTitle(title);
}
