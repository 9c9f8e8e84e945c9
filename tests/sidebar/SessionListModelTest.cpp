#include "sidebar/SessionListModel.h"

#include "core/ChatHistory.h"
#include "main/ChatClosing.h"
#include "main/ChatNaming.h"
#include "main/ContentModel.h"
#include "main/ContentView.h"
#include "sidebar/SessionListItemModel.h"
#include "sidebar/SidebarFixtures.h"
#include "support/FakeHomeBase.h"
#include "support/FakeWidgetCenter.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace fixture;

namespace {

// Collects the item-model tester's complaints instead of only printing them.
class TesterFailures
{
public:
    TesterFailures()
    {
        s_failures.clear();
        m_previous = qInstallMessageHandler(&TesterFailures::handle);
    }
    ~TesterFailures() { qInstallMessageHandler(m_previous); }
    QStringList failures() const { return s_failures; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != QtDebugMsg && QByteArray(context.category ? context.category : "").contains("modeltest"))
            s_failures.append(message);
    }
    static inline QStringList s_failures;
    QtMessageHandler m_previous = nullptr;
};

class SessionListModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WidgetCenter::setShared(&m_widgets);
        m_bases = {base(QStringLiteral("b"), QStringLiteral("Studio"), QStringLiteral("127.0.0.1")),
                   base(QStringLiteral("c"), QStringLiteral("Laptop"), QStringLiteral("127.0.0.1"))};
        for (HomeBase& b : m_bases)
            b.port = QString::number(m_server.port());
        m_view = std::make_unique<ContentView>(nullptr, [this] { return m_bases; });
        m_naming = std::make_unique<ChatNaming>(m_view->model());
        m_sidebar = std::make_unique<SessionListModel>(*m_view, *m_naming);
        m_items = std::make_unique<SessionListItemModel>(*m_sidebar);
        // Every change of the sidebar's tree goes through the item model tester.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_items.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        SessionListModel::setPhoneKeyProbe({});
        m_tester.reset();
        m_items.reset();
        m_sidebar.reset();
        m_naming.reset();
        m_view.reset();
        ChatHistory::flush();
        WidgetCenter::setShared(nullptr);
    }

    ContentModel& content() const { return m_view->model(); }

    // The index of a row by the ids on its way down: section, then row, ...
    QModelIndex at(const QStringList& path) const
    {
        QModelIndex index;
        for (const QString& id : path) {
            index = m_items->find(id, index);
            if (!index.isValid())
                return {};
        }
        return index;
    }
    const SidebarRow& rowAt(const QStringList& path) const
    {
        static const SidebarRow none;
        const SidebarRow* row = m_items->row(at(path));
        EXPECT_TRUE(row) << path.join(u' ').toStdString();
        return row ? *row : none;
    }
    QStringList childIds(const QModelIndex& parent) const
    {
        QStringList out;
        for (int i = 0; i < m_items->rowCount(parent); ++i)
            out.append(m_items->index(i, 0, parent).data(SessionListItemModel::IdRole).toString());
        return out;
    }
    void trigger(const QStringList& path, SidebarAction::Kind kind)
    {
        const SidebarRow row = rowAt(path);
        for (const SidebarAction& a : SessionListModel::actions(row)) {
            if (a.kind == kind) {
                m_sidebar->trigger(row, a);
                return;
            }
        }
        ADD_FAILURE() << "no such action on " << path.join(u' ').toStdString();
    }
    QList<QByteArray> posted() const
    {
        QList<QByteArray> out;
        for (const FakeRequest& r : m_server.requests()) {
            if (r.method == "POST")
                out.append(r.path);
        }
        return out;
    }

    TempHome m_home;
    ScopedManualScheduler m_clock;
    FakeWidgetCenter m_widgets;
    FakeHomeBase m_server;
    QList<HomeBase> m_bases;
    std::unique_ptr<ContentView> m_view;
    std::unique_ptr<ChatNaming> m_naming;
    std::unique_ptr<SessionListModel> m_sidebar;
    std::unique_ptr<SessionListItemModel> m_items;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace

TEST_F(SessionListModelTest, ItemModelFollowsEveryChangeAndPassesTheTester)
{
    TesterFailures failures;
    QAbstractItemModelTester tester(m_items.get(), QAbstractItemModelTester::FailureReportingMode::Warning);

    content().setSessions({chat("b", "1", "One", QStringLiteral("/app"), 10), chat("b", "2", "Two", {}, 20),
                           chat("c", "3", "Three"), chat("phone", "p", "Phone")});
    content().setTerminals({shell("b", "t", QStringLiteral("/app"), 5)});
    ASSERT_EQ(childIds({}), (QStringList{"search", "base:b", "base:c", "phone"}));
    const QPersistentModelIndex two = at({"base:b", "chat:b/2"});
    ASSERT_TRUE(two.isValid());
    // A closed group has entries to show, though its rows are made only when it opens.
    EXPECT_EQ(m_items->rowCount(at({"base:b", "all:b"})), 0);
    EXPECT_TRUE(m_items->hasChildren(at({"base:b", "all:b"})));
    EXPECT_FALSE(m_items->hasChildren(two));

    // Open groups, then a refresh that renames, adds, removes and reorders.
    m_sidebar->setOpen(rowAt({"base:b", "all:b"}), true);
    m_sidebar->setOpen(rowAt({"base:b", "all:b", "folder:app"}), true);
    content().setSessions({chat("b", "0", "Zero", QStringLiteral("/app"), 30),
                           chat("b", "2", "Two, renamed", {}, 20), chat("c", "3", "Three"),
                           chat("phone", "p", "Phone")});
    EXPECT_EQ(childIds(at({"base:b"})), (QStringList{"chat:b/0", "chat:b/2", "term:b/t", "all:b"}));
    EXPECT_TRUE(two.isValid());
    EXPECT_EQ(two.data().toString(), QStringLiteral("Two, renamed"));
    EXPECT_EQ(childIds(at({"base:b", "all:b", "folder:app"})), (QStringList{"chat:b/0", "term:b/t"}));
    EXPECT_TRUE(rowAt({"base:b", "all:b"}).open);

    // Search, a drag, the sidebar going empty and coming back.
    m_sidebar->setQuery(QStringLiteral("two"));
    EXPECT_EQ(childIds({}), (QStringList{"search", "result:b"}));
    m_sidebar->setQuery({});
    m_sidebar->saveOrder(QStringLiteral("b"), {2}, 0);
    EXPECT_EQ(childIds(at({"base:b"})), (QStringList{"term:b/t", "chat:b/0", "chat:b/2", "all:b"}));
    content().setSessions({});
    content().setTerminals({});
    EXPECT_EQ(childIds({}), (QStringList{"empty"}));
    content().setSessions({chat("c", "3", "Three")});
    EXPECT_EQ(childIds({}), (QStringList{"search", "base:c"}));

    EXPECT_TRUE(failures.failures().isEmpty()) << failures.failures().join(u'\n').toStdString();
}

TEST_F(SessionListModelTest, GroupsOpenOnTheirOwnAndANewSidebarStartsClosed)
{
    content().setSessions(
        {chat("b", "1", "One", QStringLiteral("/app")), chat("c", "2", "Two", QStringLiteral("/app"))});
    m_sidebar->activate(rowAt({"base:b", "all:b"}));
    EXPECT_TRUE(rowAt({"base:b", "all:b"}).open);
    EXPECT_FALSE(rowAt({"base:c", "all:c"}).open);
    m_sidebar->activate(rowAt({"base:c", "all:c"}));
    m_sidebar->activate(rowAt({"base:c", "all:c", "folder:app"}));
    EXPECT_TRUE(rowAt({"base:c", "all:c", "folder:app"}).open);
    EXPECT_FALSE(rowAt({"base:b", "all:b", "folder:app"}).open);
    m_sidebar->activate(rowAt({"base:b", "all:b"}));
    EXPECT_FALSE(rowAt({"base:b", "all:b"}).open);

    const SidebarRow group = rowAt({"base:b", "all:b"});
    m_sidebar->setOpen(group, true);
    m_sidebar->setQuery(QStringLiteral("x"));
    SessionListModel fresh(*m_view, *m_naming);
    EXPECT_TRUE(fresh.query().isEmpty());
    EXPECT_FALSE(fresh.isOpen(group));
}

TEST_F(SessionListModelTest, RowsOpenChatsShellsAndAgentSessions)
{
    content().setSessions({chat("b", "1", "One")});
    const TerminalRef t = shell("b", "t");
    content().setTerminals({t});
    m_view->navigation().setPath({Route::chat(QStringLiteral("b/1"))});
    m_view->navigation().setPath({});

    m_sidebar->activate(rowAt({"base:b", "chat:b/1"}));
    EXPECT_EQ(m_view->navigation().path(), (QList<Route>{Route::chat(QStringLiteral("b/1"))}));
    m_sidebar->activate(rowAt({"base:b", "term:b/t"}));
    EXPECT_EQ(m_view->navigation().path(), (QList<Route>{Route::shell(t)}));

    // An agent session in use cannot be opened and offers nothing; one that is free is adopted.
    m_server.reply("GET", "/mac-sessions", FakeReply::ok(R"({"sessions":[
        {"sessionId":"busy","title":"Busy","cwd":"/w","folder":"w","updated":"2026-01-01T00:00:00.000Z","inUse":true},
        {"sessionId":"free","title":"Free","cwd":"/w","folder":"w","updated":"2026-01-01T00:00:00.000Z","inUse":false}]})"));
    bool fetched = false;
    content().fetchMacSessions(m_bases[0], [&] { fetched = true; });
    ASSERT_TRUE(waitUntil([&] { return fetched; }));
    m_sidebar->setOpen(rowAt({"base:b", "all:b"}), true);
    const SidebarRow busy = rowAt({"base:b", "all:b", "folder:w", "mac:busy"});
    EXPECT_TRUE(SessionListModel::actions(busy).isEmpty());
    EXPECT_FALSE(m_items->flags(at({"base:b", "all:b", "folder:w", "mac:busy"})) & Qt::ItemIsEnabled);
    m_sidebar->activate(busy);

    m_server.reply("POST", "/sessions/adopt",
                   FakeReply::ok(R"({"id":"adopted","title":"Free","kind":"claude"})"));
    m_sidebar->activate(rowAt({"base:b", "all:b", "folder:w", "mac:free"}));
    ASSERT_TRUE(waitUntil([&] { return !m_server.requests("/sessions/adopt").isEmpty(); }));
    EXPECT_EQ(posted(), QList<QByteArray>{"/sessions/adopt"});
    EXPECT_TRUE(m_server.requests("/sessions/adopt").first().body.contains("\"free\""));
}

TEST_F(SessionListModelTest, ContextActionsReachTheHomeBase)
{
    content().setSessions({chat("b", "1", "One"), chat("b", "2", "Two")});
    const TerminalRef t = shell("b", "t");
    content().setTerminals({t});
    m_server.reply("POST", "/sessions/1/delete", FakeReply::ok("{}"));
    m_server.reply("POST", "/sessions/2/close", FakeReply::ok("{}"));
    m_server.reply("POST", "/terminals/t/close", FakeReply::ok("{}"));

    const QList<SidebarAction> menu = SessionListModel::actions(rowAt({"base:b", "chat:b/1"}));
    QStringList titles;
    for (const SidebarAction& a : menu)
        titles.append(a.title);
    EXPECT_EQ(titles, (QStringList{"Name from context", "Delete", "Close"}));

    trigger({"base:b", "chat:b/1"}, SidebarAction::Kind::deleteChat);
    m_sidebar->setOpen(rowAt({"base:b", "all:b"}), true);
    trigger({"base:b", "all:b", "folder:Other", "chat:b/2"}, SidebarAction::Kind::closeChat); // "Unpin"
    trigger({"base:b", "term:b/t"}, SidebarAction::Kind::closeShell);
    // The shell leaves at once; the chats once their base agreed.
    EXPECT_FALSE(at({"base:b", "term:b/t"}).isValid());
    ASSERT_TRUE(waitUntil([&] { return content().sessions().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return posted().size() == 3; }));
    const QList<QByteArray> sent = posted();
    EXPECT_EQ(QSet<QByteArray>(sent.begin(), sent.end()),
              (QSet<QByteArray>{"/sessions/1/delete", "/sessions/2/close", "/terminals/t/close"}));
    EXPECT_EQ(childIds({}), QStringList{"empty"});
}

TEST_F(SessionListModelTest, NameFromContextAsksTheBaseForATitle)
{
    Session one = chat("b", "1", "One");
    StreamMessage said;
    said.role = MessageRole::stdin;
    said.text = QStringLiteral("fix the login page");
    one.messages = {said};
    saveHistory(one.messages, one.chatKey());
    content().setSessions({one});
    m_server.reply("POST", "/sessions/1/name", FakeReply::ok(R"({"title":"Login fix"})"));
    trigger({"base:b", "chat:b/1"}, SidebarAction::Kind::nameChat);
    ASSERT_TRUE(waitUntil([&] {
        return rowAt({"base:b", "chat:b/1"}).title() == QStringLiteral("Login fix");
    }));
    EXPECT_FALSE(content().addError());
}

TEST_F(SessionListModelTest, ShellsArePinnedAndUnpinnedFromTheirRows)
{
    content().setSessions({chat("b", "1", "One")});
    content().setTerminals({shell("b", "t", QStringLiteral("/srv"))});
    trigger({"base:b", "term:b/t"}, SidebarAction::Kind::pinShell); // "Unpin"
    EXPECT_FALSE(at({"base:b", "term:b/t"}).isValid());
    m_sidebar->setOpen(rowAt({"base:b", "all:b"}), true);
    const SidebarRow inTree = rowAt({"base:b", "all:b", "folder:srv", "term:b/t"});
    EXPECT_FALSE(inTree.pinned);
    ASSERT_EQ(SessionListModel::actions(inTree).size(), 2);
    EXPECT_EQ(SessionListModel::actions(inTree)[1].title, QStringLiteral("Pin"));
    trigger({"base:b", "all:b", "folder:srv", "term:b/t"}, SidebarAction::Kind::pinShell);
    EXPECT_TRUE(at({"base:b", "term:b/t"}).isValid());
    EXPECT_EQ(SessionListModel::actions(rowAt({"base:b", "all:b", "folder:srv", "term:b/t"}))[1].title,
              QStringLiteral("Unpin"));
}

TEST_F(SessionListModelTest, DroppingARowStoresTheSectionsNewOrder)
{
    content().setSessions({chat("b", "1"), chat("b", "2"), chat("b", "3"), chat("c", "9")});
    const QModelIndex section = at({"base:b"});
    std::unique_ptr<QMimeData> dragged(m_items->mimeData({at({"base:b", "chat:b/1"})}));
    ASSERT_TRUE(dragged);
    // Not into another section, not onto a row, not below the "All sessions" group.
    EXPECT_FALSE(m_items->canDropMimeData(dragged.get(), Qt::MoveAction, 0, 0, at({"base:c"})));
    EXPECT_FALSE(m_items->canDropMimeData(dragged.get(), Qt::MoveAction, -1, 0, at({"base:b", "chat:b/3"})));
    EXPECT_FALSE(m_items->canDropMimeData(dragged.get(), Qt::MoveAction, 4, 0, section));
    EXPECT_FALSE(m_items->mimeData({at({"base:b", "all:b"})}));

    ASSERT_TRUE(m_items->dropMimeData(dragged.get(), Qt::MoveAction, 3, 0, section));
    EXPECT_EQ(childIds(at({"base:b"})), (QStringList{"chat:b/2", "chat:b/3", "chat:b/1", "all:b"}));
    EXPECT_EQ(m_sidebar->state().order(), (QStringList{"chat:b/2", "chat:b/3", "chat:b/1"}));

    // Search results cannot be reordered.
    m_sidebar->setQuery(QStringLiteral("2"));
    std::unique_ptr<QMimeData> result(m_items->mimeData({at({"result:b", "chat:b/2"})}));
    EXPECT_FALSE(result);
}

TEST_F(SessionListModelTest, RefreshAsksForFreshUsageAndEndsWithTheRefresh)
{
    m_server.reply("GET", "/usage", FakeReply::ok(R"({"claude":{"at":1,"fiveHour":{"percent":42}}})"));
    QSignalSpy refreshing(m_sidebar.get(), &SessionListModel::refreshingChanged);
    m_sidebar->refresh();
    EXPECT_TRUE(m_sidebar->isRefreshing());
    m_sidebar->refresh(); // a second pull while one runs changes nothing
    ASSERT_TRUE(waitUntil([&] { return !m_sidebar->isRefreshing(); }, 15000));
    EXPECT_EQ(refreshing.size(), 2);
    const QList<FakeRequest> usage = m_server.requests("/usage");
    ASSERT_FALSE(usage.isEmpty());
    EXPECT_EQ(usage.first().query, QByteArray("fresh=1"));
    EXPECT_EQ(childIds({}).first(), QStringLiteral("usage"));
}

TEST_F(SessionListModelTest, TheEmptyStateAsksForThePhoneKeyOffTheMainThread)
{
    m_bases.clear();
    content().reloadBases();
    EXPECT_EQ(rowAt({"empty", "empty"}).text,
              QStringLiteral(
                  "Set up a home base (Home Base \u2192 Set up this computer\u2026) or keep a Claude API "
                  "key in the keyring."));
    SessionListModel::setPhoneKeyProbe([] { return true; });
    SessionListModel withKey(*m_view, *m_naming);
    ASSERT_TRUE(waitUntil([&] { return withKey.phoneKey().has_value(); }));
    EXPECT_EQ(withKey.content().first().children.first().row.text,
              QStringLiteral("Click + to chat with Claude on this computer."));

    // The key chooses only that sentence: a list of chats is not built again when the answer comes.
    content().setSessions({chat("phone", "p", "Phone")});
    SessionListModel withChats(*m_view, *m_naming);
    QSignalSpy rebuilt(&withChats, &SessionListModel::contentChanged);
    ASSERT_TRUE(waitUntil([&] { return withChats.phoneKey().has_value(); }));
    EXPECT_TRUE(rebuilt.isEmpty());
    EXPECT_EQ(withChats.content().last().children.first().row.title(), QStringLiteral("Phone"));
}

TEST_F(SessionListModelTest, FocusSearchIsPassedToTheView)
{
    QSignalSpy focus(m_sidebar.get(), &SessionListModel::focusSearchRequested);
    m_sidebar->focusSearch();
    EXPECT_EQ(focus.size(), 1);
}

namespace {

// One chat changed in place, as an activity write or a rename announces it (sessionChanged).
struct ChatChange
{
    const char* name;
    QString query;
    // The group of base "b" and its folders open.
    bool treeOpen = false;
    QString key;
    std::function<void(Session&)> change;
    // The rows announced as changed, by their ids from the top; nullopt: not checked.
    std::optional<QList<QStringList>> changedRows;
    int moves = 0;
    int inserts = 0;
    int removes = 0;
    // The sidebar's list built again (the change could not be named by its row).
    bool rebuilt = false;
};

// Every row of the model from the top, with what it shows and reads aloud.
QStringList shownRows(const SessionListItemModel& items, const QModelIndex& parent = {}, int depth = 0)
{
    QStringList out;
    for (int i = 0; i < items.rowCount(parent); ++i) {
        const QModelIndex index = items.index(i, 0, parent);
        const SidebarRow* row = items.row(index);
        const Session* s = row ? row->session() : nullptr;
        out.append(QString(depth * 2, u' ') + index.data(SessionListItemModel::IdRole).toString() + u'|' +
                   index.data().toString() + u'|' + index.data(Qt::AccessibleTextRole).toString() + u'|' +
                   QString::number(row ? row->count : -1) + u'|' + QString::number(row ? row->date : 0) +
                   u'|' +
                   (s ? s->activity.value_or(QString()) + u'|' + s->lastActivity.toString(Qt::ISODate) +
                            u'|' + s->path.value_or(QString())
                      : QString()));
        out.append(shownRows(items, index, depth + 1));
    }
    return out;
}

} // namespace

TEST_F(SessionListModelTest, AChatChangedInPlaceAnnouncesOnlyItsRowAndItsMove)
{
    const auto activity = [](const char* a) {
        return [a](Session& s) { s.activity = QString::fromUtf8(a); };
    };
    const ChatChange cases[] = {
        {"working, in its section",
         {},
         false,
         "b/2",
         activity("working"),
         QList<QStringList>{{"base:b", "chat:b/2"}}},
        {"renamed, in its section",
         {},
         false,
         "b/1",
         [](Session& s) { s.title = QStringLiteral("Uno"); },
         QList<QStringList>{{"base:b", "chat:b/1"}}},
        {"newer, in its section",
         {},
         false,
         "b/1",
         [](Session& s) { s.lastActivity = fixture::at(90); },
         QList<QStringList>{{"base:b", "chat:b/1"}}},
        {"this computer's chat",
         {},
         false,
         "phone/p",
         activity("working"),
         QList<QStringList>{{"phone", "chat:phone/p"}}},
        {"a chat of an unlisted base", {}, false, "z/9", activity("working"), QList<QStringList>{}},
        {"newest already, in the open group",
         {},
         true,
         "b/3",
         activity("working"),
         std::nullopt,
         0,
         0,
         0,
         true},
        {"moves up in the open group",
         {},
         true,
         "b/1",
         [](Session& s) { s.lastActivity = fixture::at(90); },
         std::nullopt,
         1,
         0,
         0,
         true},
        {"moves into another folder",
         {},
         true,
         "b/1",
         [](Session& s) { s.path = QStringLiteral("/srv"); },
         std::nullopt,
         0,
         1,
         1,
         true},
        {"moves up among the results", QStringLiteral("t"), false, "b/2",
         [](Session& s) { s.lastActivity = fixture::at(90); }, std::nullopt, 1, 0, 0, true},
        {"filtered out by the search", QStringLiteral("t"), false, "b/2",
         [](Session& s) { s.title = QStringLiteral("Deux"); }, std::nullopt, 0, 0, 1, true},
        {"unknown key", {}, false, "b/none", {}, QList<QStringList>{}, 0, 0, 0, true},
    };
    for (const ChatChange& c : cases) {
        SCOPED_TRACE(c.name);
        content().setSessions({});
        content().setSessions({chat("b", "1", "One", QStringLiteral("/app"), 10),
                               chat("b", "2", "Two", QStringLiteral("/app"), 20),
                               chat("b", "3", "Three", QStringLiteral("/app"), 30),
                               chat("b", "4", "Four", QStringLiteral("/srv"), 5), chat("phone", "p", "Phone"),
                               chat("z", "9", "Unlisted")});
        m_sidebar->setQuery({});
        const SidebarRow group = rowAt({"base:b", "all:b"});
        m_sidebar->setOpen(group, c.treeOpen);
        if (c.treeOpen) {
            m_sidebar->setOpen(rowAt({"base:b", "all:b", "folder:app"}), true);
            m_sidebar->setOpen(rowAt({"base:b", "all:b", "folder:srv"}), true);
        }
        m_sidebar->setQuery(c.query);
        const QPersistentModelIndex current =
            c.query.isEmpty() ? at({"base:b", "chat:b/2"}) : at({"result:b", "chat:b/3"});
        ASSERT_TRUE(current.isValid());
        const QString currentId = current.data(SessionListItemModel::IdRole).toString();

        QSignalSpy changed(m_items.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy moved(m_items.get(), &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(m_items.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(m_items.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(m_items.get(), &QAbstractItemModel::modelReset);
        QSignalSpy layout(m_items.get(), &QAbstractItemModel::layoutChanged);
        QSignalSpy rebuilt(m_sidebar.get(), &SessionListModel::contentChanged);
        if (c.change) {
            std::optional<Session> s = content().session(c.key);
            ASSERT_TRUE(s);
            c.change(*s);
            ASSERT_TRUE(content().replaceSession(c.key, *s));
        } else {
            Q_EMIT content().sessionChanged(c.key);
        }

        EXPECT_EQ(reset.size() + layout.size(), 0);
        EXPECT_EQ(moved.size(), c.moves);
        EXPECT_EQ(inserted.size(), c.inserts);
        EXPECT_EQ(removed.size(), c.removes);
        // Each row that came or went came or went alone: nothing was shown afresh.
        for (const QSignalSpy* spy : {&inserted, &removed}) {
            for (const QList<QVariant>& args : *spy)
                EXPECT_EQ(args[1].toInt(), args[2].toInt());
        }
        EXPECT_EQ(rebuilt.size() > 0, c.rebuilt);
        if (c.changedRows) {
            QList<QStringList> rows;
            for (const QList<QVariant>& args : changed) {
                QStringList ids;
                for (QModelIndex i = args[0].toModelIndex(); i.isValid(); i = i.parent())
                    ids.prepend(i.data(SessionListItemModel::IdRole).toString());
                rows.append(ids);
            }
            EXPECT_EQ(rows, *c.changedRows);
        }
        // The current row stays the current row.
        EXPECT_TRUE(current.isValid());
        EXPECT_EQ(current.data(SessionListItemModel::IdRole).toString(), currentId);

        // The same rows as a sidebar built from scratch on the window as it is now.
        SessionListModel fresh(*m_view, *m_naming);
        fresh.setQuery(c.query);
        if (c.treeOpen) {
            fresh.setOpen(group, true);
            // Copies: opening a folder builds the list again.
            QList<SidebarRow> folders;
            for (const SidebarNode& section : fresh.content()) {
                for (const SidebarNode& row : section.children) {
                    for (const SidebarNode& folder : row.children)
                        folders.append(folder.row);
                }
            }
            for (const SidebarRow& folder : folders)
                fresh.setOpen(folder, true);
        }
        SessionListItemModel freshItems(fresh);
        EXPECT_EQ(shownRows(*m_items), shownRows(freshItems));
        EXPECT_EQ(m_sidebar->hasWorkingChat(), fresh.hasWorkingChat());
    }
}

TEST(SessionListItemModelTest, RepeatedRowsStayApartAndOnlyChangesAreAnnounced)
{
    TesterFailures failures;
    SessionListItemModel items;
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::Warning);
    const auto node = [](const QString& id, const QString& text, QList<SidebarNode> children = {}) {
        SidebarNode n;
        n.row.kind = children.isEmpty() ? SidebarRow::Kind::noMatch : SidebarRow::Kind::heading;
        n.row.id = id;
        n.row.text = text;
        n.children = std::move(children);
        return n;
    };
    items.setNodes({node("s", "S", {node("a", "A"), node("a", "A again"), node("b", "B")})});
    const QModelIndex s = items.find(QStringLiteral("s"));
    ASSERT_EQ(items.rowCount(s), 3);
    EXPECT_EQ(items.index(1, 0, s).data(SessionListItemModel::IdRole).toString(), QStringLiteral("a#2"));
    EXPECT_EQ(items.index(1, 0, s).data().toString(), QStringLiteral("A again"));

    QSignalSpy changed(&items, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&items, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&items, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&items, &QAbstractItemModel::rowsMoved);
    const QPersistentModelIndex b = items.index(2, 0, s);
    items.setNodes({node("s", "S", {node("b", "B"), node("c", "C"), node("a", "A, renamed")})});
    EXPECT_EQ(removed.size(), 1);  // the repeated "a"
    EXPECT_EQ(moved.size(), 1);    // "b" before "a"
    EXPECT_EQ(inserted.size(), 1); // "c"
    EXPECT_EQ(changed.size(), 1);  // "a" renamed
    EXPECT_EQ(b.row(), 0);
    items.setNodes({node("s", "S", {node("b", "B"), node("c", "C"), node("a", "A, renamed")})});
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(failures.failures().isEmpty()) << failures.failures().join(u'\n').toStdString();
}

// An id listed a third time takes the next counter; a row is found at any depth, under a group and
// its folder too.
TEST(SessionListItemModelTest, RowsAreTaggedApartAndFoundAtAnyDepth)
{
    using Kind = SidebarRow::Kind;
    const auto node = [](const QString& id, Kind kind, QList<SidebarNode> children = {}) {
        SidebarNode n;
        n.row.kind = kind;
        n.row.id = id;
        n.children = std::move(children);
        return n;
    };
    const SidebarNode tree =
        node("all", Kind::allSessions, {node("f", Kind::folder, {node("t", Kind::treeChat)})});
    SessionListItemModel items;
    items.setNodes({node("s", Kind::heading,
                         {node("c", Kind::chat), node("c", Kind::chat), node("c", Kind::chat), tree})});
    const QModelIndex s = items.find(QStringLiteral("s"));
    QStringList ids;
    for (int r = 0; r < items.rowCount(s); ++r)
        ids.append(items.index(r, 0, s).data(SessionListItemModel::IdRole).toString());
    EXPECT_EQ(ids, (QStringList{"c", "c#2", "c#3", "all"}));

    const struct
    {
        const char* id;
        bool found;
    } cases[] = {{"s", true}, {"c#3", true}, {"f", true}, {"t", true}, {"c#4", false}, {"x", false}};
    for (const auto& c : cases)
        EXPECT_EQ(items.anyRow([&](const SidebarRow& row) { return row.id == QLatin1StringView(c.id); }),
                  c.found)
            << c.id;
    const auto isTreeItem = [](const SidebarRow& row) { return row.isTreeItem(); };
    EXPECT_TRUE(items.anyRow(isTreeItem));
    items.setNodes({node("s", Kind::heading, {node("c", Kind::chat), node("all", Kind::allSessions)})});
    EXPECT_FALSE(items.anyRow(isTreeItem));
}

// The model shows the rows of the lists it is handed, which may go right after. A row whose id
// needs a counter keeps it across rebuilds, also when it takes the place of a row that carried
// that id as its own, and gives it up again for the row's own id.
TEST(SessionListItemModelTest, CountedIdsFollowTheirRowsAcrossRebuilds)
{
    TesterFailures failures;
    SessionListItemModel items;
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::Warning);
    using Rows = QList<std::pair<const char*, const char*>>;
    const auto show = [&items](const Rows& rows) {
        SidebarNode section;
        section.row.kind = SidebarRow::Kind::heading;
        section.row.id = QStringLiteral("s");
        for (const auto& [id, text] : rows) {
            SidebarNode n;
            n.row.kind = SidebarRow::Kind::noMatch;
            n.row.id = QString::fromUtf8(id);
            n.row.text = QString::fromUtf8(text);
            section.children.append(n);
        }
        items.setNodes({section});
    };
    const auto shown = [&items] {
        QStringList out;
        const QModelIndex s = items.find(QStringLiteral("s"));
        for (int r = 0; r < items.rowCount(s); ++r) {
            const QModelIndex i = items.index(r, 0, s);
            out.append(i.data(SessionListItemModel::IdRole).toString() + u'=' + i.data().toString());
        }
        return out;
    };
    const struct
    {
        Rows rows;
        QStringList shown;
    } cases[] = {
        {{{"a", "A"}, {"a#2", "Own"}}, {"a=A", "a#2=Own"}},
        {{{"a", "A"}, {"a", "Again"}}, {"a=A", "a#2=Again"}},
        {{{"a", "A"}, {"a", "Again"}, {"b", "B"}}, {"a=A", "a#2=Again", "b=B"}},
        {{{"a#2", "Own"}, {"a", "A"}}, {"a#2=Own", "a=A"}},
        {{{"b", "B"}}, {"b=B"}},
    };
    for (const auto& c : cases) {
        show(c.rows);
        EXPECT_EQ(shown(), c.shown) << c.shown.join(u' ').toStdString();
    }
    EXPECT_TRUE(failures.failures().isEmpty()) << failures.failures().join(u'\n').toStdString();
}
