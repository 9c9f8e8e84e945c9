/*
 * Tests the desktop shell in layers: the model that orders the sidebar and holds the chosen
 * screen, the view that shows it, and the main window around both. Settings enter through the
 * key-value store and menu actions through the shared MacCommands; results are read from the
 * model's selection, the data roles of the list rows and the content widget's current page. The
 * model and view tests build their own model on the fixture's health store, and a view on top
 * where pages or rows matter. Because MacCommands outlives a test, its section labels are emptied
 * before each one. Delays run on a hand-driven clock, while server replies are waited for.
 */
#include "app/MacRootModel.h"
#include "app/MacRootView.h"

#include "app/ContentViewWidget.h"
#include "app/MainWindow.h"
#include "main/ContentView.h"
#include "mission/ConnectorHealthStore.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/FakeWidgetCenter.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "support/ArtefactFolder.h"
#include "ui/BlockText.h"
#include "mission/MissionControlView.h"
#include "ui/PlaceholderPage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QStringList titlesOf(const QList<MissionSection>& sections)
{
    QStringList out;
    for (MissionSection s : sections)
        out.append(title(s));
    return out;
}

class MacRootTest : public ::testing::Test
{
protected:
    // The command object is shared by all tests, so labels published by an earlier model would
    // still be there. Emptying them means that the labels a test counts were published by its own
    // model.
    void SetUp() override
    {
        WidgetCenter::setShared(&m_widgets);
        MacCommands::shared().setSectionLabels({});
    }
    // m_widgets dies with the fixture, so the shared pointer is cleared before that.
    void TearDown() override { WidgetCenter::setShared(nullptr); }

    // Runs pending events after the write, so that whatever reacts to the setting has done so by
    // the time the caller checks.
    static void store(const char* key, const char* value)
    {
        KeyValueStore::standard().setValue(QString::fromLatin1(key), QString::fromLatin1(value));
        QCoreApplication::processEvents();
    }

    // Declared first, so it is in place before the other members are built and until they are
    // gone.
    TempHome m_home;
    // Time moves only when a test calls advance, which allows a delay to be checked to the
    // millisecond.
    ScopedManualScheduler m_clock;
    FakeWidgetCenter m_widgets;
    // Models keep using this store, and as locals of the tests they end before it does.
    ConnectorHealthStore m_health;
};

} // namespace

// Pinned sections come first in the order given, then the rest in their natural order, and missing
// sources are dropped from both. An empty setting means the default pins, "-" means none. With
// "messages,email,agents,today" pinned and "email,texts" missing, "texts" removes Messages and
// "email" removes Email, which leaves Agents and Today in front and 12 of the 14 titles. "search"
// is the pin name for Vault.
TEST_F(MacRootTest, SidebarOrderFollowsPinnedAndMissing)
{
    struct Case
    {
        QString pinned, missing;
        QStringList titles;
    } cases[] = {
        {"",
         "",
         {"Today", "Email", "Messages", "Calendar", "Agents", "Ingest", "Projects", "Areas", "MOCs", "Skills",
          "Archives", "Ingest Log", "Vault", "Connectors"}},
        {"-",
         "",
         {"Today", "Email", "Calendar", "Messages", "Ingest", "Projects", "Areas", "MOCs", "Skills",
          "Archives", "Ingest Log", "Vault", "Connectors", "Agents"}},
        {"messages,email,agents,today",
         "email,texts",
         {"Agents", "Today", "Calendar", "Ingest", "Projects", "Areas", "MOCs", "Skills", "Archives",
          "Ingest Log", "Vault", "Connectors"}},
        {"search,skills",
         "",
         {"Vault", "Skills", "Today", "Email", "Calendar", "Messages", "Ingest", "Projects", "Areas", "MOCs",
          "Archives", "Ingest Log", "Connectors", "Agents"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titlesOf(MacRootModel::sectionsFor(c.pinned, c.missing)), c.titles)
            << c.pinned.toStdString();
}

TEST_F(MacRootTest, MenuActionsPickScreensAndOpenSettings)
{
    MacRootModel model(MacCommands::shared(), m_health);
    // Publishes the section labels to the commands; they were empty until now.
    model.viewShown();
    EXPECT_EQ(MacCommands::shared().sectionLabels().size(), 14);
    EXPECT_EQ(model.selection(), MissionSection::today);

    // The index counts from zero in the sidebar's present order: Today 0, Email 1, Messages 2,
    // Calendar 3, Agents 4.
    MacCommands::shared().send(MacCommands::Action::goToSection(4));
    EXPECT_EQ(model.selection(), MissionSection::agents);
    // With 14 sections the valid indices are 0 to 13; 20 and -1 fall outside and are ignored, so
    // the selection stays.
    MacCommands::shared().send(MacCommands::Action::goToSection(20));
    MacCommands::shared().send(MacCommands::Action::goToSection(-1));
    EXPECT_EQ(model.selection(), MissionSection::agents);

    model.select(std::nullopt); // a cleared list selection keeps the screen
    EXPECT_EQ(model.selection(), MissionSection::agents);

    EXPECT_FALSE(model.settingsOpen());
    MacCommands::shared().send(MacCommands::Action::of(MacCommands::Action::Kind::settings));
    EXPECT_TRUE(model.settingsOpen());
}

// Agents keeps its screen on a search, while Today gives way to Vault. The screen changes at once,
// but focusSearch follows only 400 ms later on the manual clock: nothing at 399, one signal at
// 400.
TEST_F(MacRootTest, SearchShowsVaultUnlessAgentsOrVaultThenFocusesLater)
{
    MacRootModel model(MacCommands::shared(), m_health);
    QSignalSpy focus(&MacCommands::shared(), &MacCommands::focusSearch);
    const auto search = MacCommands::Action::of(MacCommands::Action::Kind::search);

    model.select(MissionSection::agents);
    MacCommands::shared().send(search);
    EXPECT_EQ(model.selection(), MissionSection::agents);
    m_clock->advance(399ms);
    EXPECT_EQ(focus.count(), 0);
    m_clock->advance(1ms);
    EXPECT_EQ(focus.count(), 1);

    model.select(MissionSection::today);
    MacCommands::shared().send(search);
    EXPECT_EQ(model.selection(), MissionSection::vault);
    m_clock->advance(400ms);
    // The spy counts over the whole test, so two means one signal for each search.
    EXPECT_EQ(focus.count(), 2);
}

TEST_F(MacRootTest, LabelsFollowTheMissingSources)
{
    MacRootModel model(MacCommands::shared(), m_health);
    model.viewShown();
    store("missionMissing", "email");
    // One source is missing, so 13 of the 14 sections remain, and the labels are published again
    // without another viewShown.
    EXPECT_EQ(model.sections().size(), 13);
    EXPECT_FALSE(MacCommands::shared().sectionLabels().contains(QStringLiteral("Email")));
    EXPECT_EQ(MacCommands::shared().sectionLabels(), titlesOf(model.sections()));
    // Both settings now apply: Email stays away, and with no pins Agents falls to the end of the
    // natural order.
    store("missionBarTiles", "-");
    EXPECT_EQ(MacCommands::shared().sectionLabels().first(), QStringLiteral("Today"));
    EXPECT_EQ(MacCommands::shared().sectionLabels().last(), QStringLiteral("Agents"));
}

TEST_F(MacRootTest, BadgesAndConnectorPills)
{
    // Only the connected count is set; the failing count starts at zero and is still written out.
    ConnectorHealth health;
    health.connected = 5;
    EXPECT_EQ(MacRootModel::connectorSummary(health), QStringLiteral("5 connected, 0 failing"));

    MacRootModel model(MacCommands::shared(), m_health);
    MacRootView view(model);
    // Finds a row by the section stored in its user role, so it does not depend on the sidebar
    // order. It returns null when the section is not listed, and badgeOf uses the result
    // unchecked, so ask only for listed sections. Look a row up again after a health report: the
    // rows are rebuilt and an old pointer may be stale.
    auto row = [&view](MissionSection s) -> QListWidgetItem* {
        for (int i = 0; i < view.list()->count(); ++i)
            if (view.list()->item(i)->data(Qt::UserRole).toInt() == int(s))
                return view.list()->item(i);
        return nullptr;
    };
    auto badgeOf = [&row](MissionSection s) { return row(s)->data(MacRootView::BadgeRole); };
    ASSERT_TRUE(row(MissionSection::connectors));
    EXPECT_FALSE(row(MissionSection::connectors)->data(MacRootView::PillsRole).isValid()); // no report yet

    // A badge of zero counts as no badge: Email gets none, in the model or in its row, while
    // Agents shows 3. Today is not in the map and has none either.
    model.bindings().setBadges({{MissionSection::email, 0}, {MissionSection::agents, 3}});
    EXPECT_EQ(model.badge(MissionSection::email), std::nullopt);
    EXPECT_EQ(model.badge(MissionSection::agents), 3);
    EXPECT_FALSE(badgeOf(MissionSection::email).isValid());
    EXPECT_EQ(badgeOf(MissionSection::agents), QVariant(3));
    EXPECT_FALSE(badgeOf(MissionSection::today).isValid());

    FakeHomeBase server;
    server.reply("GET", "/connectors/health", FakeReply::ok(R"({"connected":5,"failing":0,"servers":[]})"));
    HomeBase b;
    b.id = QStringLiteral("pills");
    b.host = QStringLiteral("127.0.0.1");
    b.port = QString::number(server.port());
    m_health.refresh(b, true);
    // The report comes over a local connection, so the test waits for it instead of reading it
    // right after refresh.
    ASSERT_TRUE(waitUntil([&] { return m_health.health().has_value(); }));
    QListWidgetItem* connectors = row(MissionSection::connectors);
    EXPECT_EQ(connectors->data(MacRootView::PillsRole).toList(), QVariantList{5}); // no failing pill at 0
    EXPECT_EQ(connectors->data(MacRootView::PillsHelpRole).toString(),
              QStringLiteral("5 connected, 0 failing"));
    EXPECT_EQ(connectors->data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("5 connected, 0 failing"));
    // The badge survives the rows being rebuilt for the report.
    EXPECT_EQ(badgeOf(MissionSection::agents), QVariant(3));

    server.reply("GET", "/connectors/health", FakeReply::ok(R"({"connected":4,"failing":2,"servers":[]})"));
    m_health.refresh(b, true);
    // Waits for the new numbers. Checking only that a report exists would pass at once on the
    // first one.
    ASSERT_TRUE(waitUntil([&] { return m_health.health() && m_health.health()->failing == 2; }));
    // Fetched again, since the second report rebuilt the rows. The pills list connected first,
    // then failing.
    connectors = row(MissionSection::connectors);
    EXPECT_EQ(connectors->data(MacRootView::PillsRole).toList(), (QVariantList{4, 2}));
    EXPECT_EQ(connectors->data(MacRootView::PillsHelpRole).toString(),
              QStringLiteral("4 connected, 2 failing"));

    // The help text is the pills' own: it shows over them, at the row's trailing end, not over the title.
    view.resize(1000, 700);
    // The list has to be laid out before its row rectangles can be used to aim at a point.
    view.show();
    QCoreApplication::processEvents();
    QWidget* viewport = view.list()->viewport();
    const QRect rowRect = view.list()->visualItemRect(connectors);
    // Sends the tooltip event straight to the viewport, so the answer is there on return without
    // moving a real pointer. An empty string means that no tip is visible.
    auto helpAt = [viewport](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The title is tried first, while no tip is up; a tip left over from the pills could otherwise
    // be read here.
    EXPECT_EQ(helpAt(QPoint(rowRect.left() + 50, rowRect.center().y())), QString());
    EXPECT_EQ(helpAt(QPoint(rowRect.right() - 12, rowRect.center().y())),
              QStringLiteral("4 connected, 2 failing"));
    // The tooltip belongs to the whole application and would stay up after this test.
    QToolTip::hideText();
}

TEST_F(MacRootTest, SidebarWiring)
{
    MacRootModel model(MacCommands::shared(), m_health);
    MacRootView view(model);
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(MacCommands::shared().sectionLabels().size(), 14);

    QListWidget* list = view.list();
    ASSERT_EQ(list->count(), 14);
    // Changes the list itself, as a click would, to check the path from view to model.
    list->setCurrentRow(2); // Messages
    EXPECT_EQ(model.selection(), MissionSection::messages);
    // The model keeps its screen when the selection is cleared, and the view selects that row
    // again, so one item stays highlighted.
    list->clearSelection();
    EXPECT_EQ(model.selection(), MissionSection::messages);
    EXPECT_EQ(list->selectedItems().size(), 1);

    // Choosing another screen takes the content back to its root.
    view.content().navigation().setPath({Route::chat(QStringLiteral("b/1"))});
    list->setCurrentRow(0);
    EXPECT_TRUE(view.content().navigation().path().isEmpty());

    // Settings: the button opens the content's sheet; closing it clears the shell's flag.
    view.settingsButton()->click();
    // The flag travels from the button to the model, then to the content's sheet state and the
    // sheet itself. Rejecting the sheet has to clear both flags on the way back.
    EXPECT_TRUE(model.settingsOpen());
    EXPECT_TRUE(view.content().sheets().showSettings());
    ASSERT_TRUE(view.contentWidget()->settingsSheet());
    view.contentWidget()->settingsSheet()->reject();
    EXPECT_FALSE(view.content().sheets().showSettings());
    EXPECT_FALSE(model.settingsOpen());
}

TEST_F(MacRootTest, ContentPagesShowTheRouteTitles)
{
    MacRootModel model(MacCommands::shared(), m_health);
    MacRootView view(model);
    ContentViewWidget* content = view.contentWidget();
    // A plain page's text, or the title a screen of its own gives the bar.
    auto pageTitle = [content] {
        auto* page = qobject_cast<PlaceholderPage*>(content->currentPage());
        return page ? page->title() : content->currentPage()->windowTitle();
    };
    // No base offers Mission Control: the window opens on the chat list with Agents chosen, and
    // every other screen the sidebar lists says why it is empty.
    ASSERT_EQ(model.selection(), MissionSection::agents);
    // A model alone starts on Today; building the view without Mission Control is what moved it to
    // Agents.
    EXPECT_EQ(view.content().rootKind(), ContentView::RootKind::sessionsSidebar);
    for (MissionSection s : model.sections()) {
        if (s == MissionSection::agents)
            continue;
        model.select(s);
        auto* page = qobject_cast<PlaceholderPage*>(content->currentPage());
        // Stops here if the page is of another kind, because the checks below use the pointer.
        ASSERT_TRUE(page) << title(s).toStdString();
        EXPECT_EQ(page->title(), title(s));
        EXPECT_EQ(page->detail(), ContentView::missionUnavailableText());
        // The view is never shown in this test, so plain visibility would be false for everything.
        // Visibility relative to the page, and isHidden for the buttons, tell what would appear
        // once it is shown.
        EXPECT_TRUE(page->detailLabel()->isVisibleTo(page));
        EXPECT_EQ(content->principalTitle(), title(s));
        EXPECT_FALSE(content->principalTitle().isEmpty());
        EXPECT_TRUE(content->newChatButton()->isHidden());
    }
    model.select(MissionSection::agents);
    EXPECT_EQ(view.content().rootKind(), ContentView::RootKind::sessionsSidebar);
    // The page's own title and the one in the bar differ on the chat list, so they are checked
    // separately.
    EXPECT_EQ(pageTitle(), QStringLiteral("Quorrel"));
    EXPECT_EQ(content->principalTitle(), QStringLiteral("Agents"));
    EXPECT_FALSE(content->newChatButton()->isHidden());
    EXPECT_EQ(content->newChatButton()->accessibleName(), QStringLiteral("New chat"));
    EXPECT_EQ(content->settingsButton()->accessibleName(), QStringLiteral("Settings"));

    Session s;
    s.baseId = QStringLiteral("b");
    s.remoteId = QStringLiteral("1");
    s.title = QStringLiteral("<b>Fix the build</b>");
    // The ids "b" and "1" form the key "b/1" that the route names. The title holds markup, which
    // has to come through as written.
    view.content().model().setSessions({s});
    view.content().navigation().setPath({Route::chat(QStringLiteral("b/1"))});
    EXPECT_EQ(pageTitle(), QStringLiteral("<b>Fix the build</b>"));
    // A chat that leaves the list turns its page into the "not found" text; the route stays.
    view.content().model().setSessions({});
    EXPECT_EQ(pageTitle(), QStringLiteral("Session not found"));
    EXPECT_EQ(view.content().navigation().path().size(), 1);
    // The route outlived its chat, so going back still has one entry to remove.
    content->backButton()->click();
    EXPECT_TRUE(view.content().navigation().path().isEmpty());

    // Mission Control on the phone-alone base: the bar names the screen chosen in the sidebar, and
    // offers New chat on the Agents screen only.
    model.select(MissionSection::today);
    // The setting changes while the view is alive, so the content has to swap its root without
    // being built again.
    store("missionSource", "phone");
    EXPECT_EQ(view.content().rootKind(), ContentView::RootKind::missionControl);
    EXPECT_TRUE(qobject_cast<MissionControlView*>(content->currentPage()));
    EXPECT_EQ(content->principalTitle(), QStringLiteral("Today"));
    model.select(MissionSection::vault);
    EXPECT_EQ(content->principalTitle(), QStringLiteral("Vault"));
    EXPECT_EQ(content->currentPage()->windowTitle(), QStringLiteral("Vault"));
    EXPECT_TRUE(content->newChatButton()->isHidden());
    model.select(MissionSection::agents);
    EXPECT_EQ(content->principalTitle(), QStringLiteral("Agents"));
    EXPECT_FALSE(content->newChatButton()->isHidden());
}

// The view tells a choice of its own from the user's. Agents picked for lack of Mission Control is
// given up for Today when it arrives and taken again when it goes. After an explicit select(vault)
// the same arrival changes only the content root. The first block ends with the source set to
// empty, so the second also opens without Mission Control.
TEST_F(MacRootTest, OpensOnTheChatsUntilMissionControlArrivesUnlessTheUserChoseARow)
{
    {
        // Chosen by the window itself: Mission Control arriving takes Today back.
        MacRootModel model(MacCommands::shared(), m_health);
        MacRootView view(model);
        EXPECT_EQ(model.selection(), MissionSection::agents);
        store("missionSource", "phone");
        EXPECT_EQ(view.content().rootKind(), ContentView::RootKind::missionControl);
        EXPECT_EQ(model.selection(), MissionSection::today);
        EXPECT_TRUE(qobject_cast<MissionControlView*>(view.contentWidget()->currentPage()));
        // And gone again: the chats are back.
        store("missionSource", "");
        EXPECT_EQ(model.selection(), MissionSection::agents);
        EXPECT_EQ(view.content().rootKind(), ContentView::RootKind::sessionsSidebar);
    }
    {
        // Chosen by the user: it stays when Mission Control arrives.
        MacRootModel model(MacCommands::shared(), m_health);
        MacRootView view(model);
        model.select(MissionSection::vault);
        // Vault has nothing to show yet, so the root is the page that says why, not the chat list.
        EXPECT_EQ(view.content().rootKind(), ContentView::RootKind::missionUnavailable);
        store("missionSource", "phone");
        EXPECT_EQ(view.content().rootKind(), ContentView::RootKind::missionControl);
        EXPECT_EQ(model.selection(), MissionSection::vault);
    }
}

TEST_F(MacRootTest, MainWindowInBothThemes)
{
    for (const char* theme : {"dos", "pro"}) {
        // Stored before the window is made, so the window is built under the theme in question.
        store("themeMode", theme);
        // Made with new and not on the stack, because closing it deletes it.
        auto* window = new MainWindow(MacCommands::shared(), nullptr);
        window->show();
        QCoreApplication::processEvents();
        auto* root = window->findChild<MacRootView*>();
        ASSERT_TRUE(root) << theme;
        auto* title = root->findChild<BlockText*>(QStringLiteral("MacRootTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), QStringLiteral("DUNMERE"));
        EXPECT_EQ(title->titleSize(), 16);
        // Both limits are included: a sidebar exactly at the minimum or maximum width passes.
        EXPECT_GE(root->sidebar()->width(), MacRootView::kSidebarMinWidth);
        EXPECT_LE(root->sidebar()->width(), MacRootView::kSidebarMaxWidth);
        // One badge of one digit and one of two, set before the picture is taken; the events that
        // follow let the rows take them in.
        root->model().bindings().setBadges({{MissionSection::agents, 3}, {MissionSection::email, 12}});
        QCoreApplication::processEvents();
        // Rows are tall enough for their 16-point icon and 3 points of padding either side.
        EXPECT_GE(root->list()->visualItemRect(root->list()->item(0)).height(), 22) << theme;
        // The theme is part of the name, as in main-window-dos.png, so the second picture does not
        // overwrite the first.
        const QString file = artefactFolder() + QStringLiteral("/main-window-") + QLatin1StringView(theme) +
                             QStringLiteral(".png");
        // save returns false when the file cannot be written, so a bad artefact folder fails the
        // test and prints the path.
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
        window->close(); // deletes itself
        // Carries out the posted deletion now, so this window is gone before the next theme is
        // stored.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
