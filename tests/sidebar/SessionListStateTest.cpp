/*
 * Checks how saved row order, pinned shells and stored preferences shape the session list, and how
 * the same sessions turn into a folder tree. Most cases build a SessionListState from an order
 * list and a set of unpinned shells, feed it the fixture's inputs, and compare plain id lists or
 * one flattened string. Changes made through the state are checked twice: on the object in memory
 * and on what KeyValueStore then holds, because the two may differ on purpose. The last two tests
 * need no fixture and exercise folder names, kind labels, dates and ids directly.
 */
#include "sidebar/SessionListState.h"

#include "core/CloudPrefs.h"
#include "platform/KeyValueStore.h"
#include "sidebar/SidebarFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

QStringList ids(const QList<AgentRow>& rows)
{
    // Rows are reduced to their ids in the order given, so one list comparison covers both
    // membership and order.
    QStringList out;
    for (const AgentRow& row : rows)
        out.append(row.id());
    return out;
}

// "folder: id id | folder: id" for a tree.
QString shape(const QList<TreeFolder>& tree)
{
    // Neither folders nor items are sorted here; the string keeps the tree's own order, so a wrong
    // order at either level fails the comparison.
    QStringList folders;
    for (const TreeFolder& f : tree) {
        QStringList items;
        for (const TreeItem& item : f.items)
            items.append(item.id());
        folders.append(f.name + QStringLiteral(": ") + items.join(u' '));
    }
    return folders.join(QStringLiteral(" | "));
}

QStringList storedList(const QString& key)
{
    // Goes through the same parser the state offers for stored values, so a value that is not a
    // list of texts shows up here as an empty list.
    return SessionListState::storedTexts(KeyValueStore::standard().value(key));
}

class SessionListStateTest : public ::testing::Test
{
protected:
    SessionListStateTest()
    {
        // Chat 9 of base c sits between b's chats, and t9 between b's shells. Filtering by base
        // therefore has to skip over foreign rows, and the unfiltered list has to keep this
        // interleaving. Tests index into these lists, so changing their order changes what
        // terminals[0] and terminals[2] mean below.
        inputs.sessions = {chat("b", "1"), chat("b", "2"), chat("c", "9"), chat("b", "3")};
        inputs.terminals = {shell("b", "t1"), shell("c", "t9"), shell("b", "t2")};
    }

    // GoogleTest builds a new fixture object for each test, so each gets its own instance; being
    // declared first, it is constructed before inputs and destroyed after them.
    TempHome home;
    SidebarInputs inputs;
};

} // namespace

TEST_F(SessionListStateTest, RowsFollowTheSavedOrderThenTheWindowsOrder)
{
    // The two id forms differ: saved order uses prefixed ids such as "term:b/t1", while the
    // unpinned set holds the bare "b/t1".
    const struct
    {
        QStringList order;
        QSet<QString> unpinned;
        QStringList rows;
    } cases[] = {
        // Nothing saved: chats in the window's order, then pinned shells.
        {{}, {}, {"chat:b/1", "chat:b/2", "chat:b/3", "term:b/t1", "term:b/t2"}},
        // Saved places lead, in saved order; the rest follow in incoming order.
        {{"chat:b/2", "chat:b/1"}, {}, {"chat:b/2", "chat:b/1", "chat:b/3", "term:b/t1", "term:b/t2"}},
        // A shell can be placed before chats; ids of other bases and gone rows change nothing.
        {{"chat:c/9", "term:b/t2", "chat:gone", "chat:b/3"},
         {},
         {"term:b/t2", "chat:b/3", "chat:b/1", "chat:b/2", "term:b/t1"}},
        // The first place of a repeated id counts.
        {{"chat:b/3", "chat:b/1", "chat:b/3"},
         {},
         {"chat:b/3", "chat:b/1", "chat:b/2", "term:b/t1", "term:b/t2"}},
        // An unpinned shell is not among the rows, saved place or not.
        {{"term:b/t1"}, {"b/t1"}, {"chat:b/1", "chat:b/2", "chat:b/3", "term:b/t2"}},
    };
    for (const auto& c : cases) {
        const SessionListState state(c.order, c.unpinned);
        EXPECT_EQ(ids(state.rows(inputs, QStringLiteral("b"))), c.rows) << c.order.join(u',').toStdString();
    }
    // Without a base: every base's rows.
    EXPECT_EQ(
        ids(SessionListState().rows(inputs, std::nullopt)),
        (QStringList{"chat:b/1", "chat:b/2", "chat:c/9", "chat:b/3", "term:b/t1", "term:c/t9", "term:b/t2"}));
}

TEST_F(SessionListStateTest, DraggingPutsTheSectionFirstAndKeepsTheOtherSavedIds)
{
    // Two of the three saved ids are not rows of b: one belongs to c and one matches no session.
    // They must survive a drag that only touches b.
    SessionListState state(
        {QStringLiteral("chat:c/9"), QStringLiteral("chat:gone"), QStringLiteral("chat:b/2")}, {});
    // The drag below works on row positions, so this pins down the starting order: b/2, b/1, b/3,
    // t1, t2. If it were different, index 0 would mean another row and the rest of the test would
    // prove nothing.
    ASSERT_EQ(ids(state.rows(inputs, QStringLiteral("b"))).first(), QStringLiteral("chat:b/2"));
    // The first row of b below the second.
    state.saveOrder(inputs, {0}, 2, QStringLiteral("b"));
    // The destination counts positions before the moved row is taken out: moving index 0 to 2 puts
    // b/2 in front of b/3, giving b/1, b/2, b/3. All five rows of b are now saved, even those that
    // had no saved place, followed by the leftover ids in their earlier order.
    const QStringList expected{"chat:b/1",  "chat:b/2", "chat:b/3", "term:b/t1",
                               "term:b/t2", "chat:c/9", "chat:gone"};
    EXPECT_EQ(state.order(), expected);
    EXPECT_EQ(storedList(QStringLiteral("agentRowOrder")), expected);
    EXPECT_EQ(ids(state.rows(inputs, QStringLiteral("b"))).mid(0, 2), (QStringList{"chat:b/1", "chat:b/2"}));

    // Several rows to the end keep their relative order; a destination of the count means the end.
    state.saveOrder(inputs, {0, 2}, 5, QStringLiteral("b"));
    // From b/1, b/2, b/3, t1, t2, rows 0 and 2 are lifted out, leaving b/2, t1, t2, and then b/1
    // and b/3 are appended.
    EXPECT_EQ(state.order().mid(0, 5),
              (QStringList{"chat:b/2", "term:b/t1", "term:b/t2", "chat:b/1", "chat:b/3"}));
}

TEST_F(SessionListStateTest, AtMost300IdsAreStoredWhileTheSidebarKeepsThemAll)
{
    QStringList many;
    // None of these ids matches a session in the inputs, so they act purely as leftovers carried
    // along by a drag in base c.
    for (int i = 0; i < 301; ++i)
        many.append(QStringLiteral("chat:old/%1").arg(i));
    SessionListState state(many, {});
    // The rows of c start as chat 9 and then shell t9; moving index 1 to 0 swaps them.
    state.saveOrder(inputs, {1}, 0, QStringLiteral("c"));
    EXPECT_EQ(state.order().size(), 303); // the two rows of c, then all 301
    const QStringList stored = storedList(QStringLiteral("agentRowOrder"));
    ASSERT_EQ(stored.size(), 300);
    EXPECT_EQ(stored.mid(0, 3), (QStringList{"term:c/t9", "chat:c/9", "chat:old/0"}));
    // The cut falls at the end: two rows of c plus 298 old ids, numbered 0 to 297, make 300, so
    // 298, 299 and 300 are dropped from storage only.
    EXPECT_EQ(stored.last(), QStringLiteral("chat:old/297"));
}

TEST_F(SessionListStateTest, PinningRewritesTheStoredShellsPrunedToThoseThatExist)
{
    // "b/gone" names no shell in the inputs, which lets the test tell the pruned stored list from
    // the set kept in memory.
    SessionListState state({QStringLiteral("term:b/t1")}, {QStringLiteral("b/gone")});
    state.setShellPinned(inputs, inputs.terminals[0], false);
    EXPECT_EQ(storedList(QStringLiteral("unpinnedShells")), QStringList{"b/t1"});
    // Pruning applies to the written value only; the set in memory still remembers the missing
    // shell.
    EXPECT_TRUE(state.unpinnedShells().contains(QStringLiteral("b/gone")));
    EXPECT_FALSE(ids(state.rows(inputs, QStringLiteral("b"))).contains(QStringLiteral("term:b/t1")));
    // Unpinning again still writes; pinning puts it back at its saved place.
    KeyValueStore::standard().remove(QStringLiteral("unpinnedShells"));
    state.setShellPinned(inputs, inputs.terminals[0], false);
    // The key was removed just before, so finding the value again proves that a call which changes
    // nothing still writes.
    EXPECT_EQ(storedList(QStringLiteral("unpinnedShells")), QStringList{"b/t1"});
    state.setShellPinned(inputs, inputs.terminals[0], true);
    EXPECT_EQ(KeyValueStore::standard().value(QStringLiteral("unpinnedShells")).toList().size(), 0);
    // Its saved place was untouched while it was unpinned, so the shell returns ahead of the
    // chats.
    EXPECT_EQ(ids(state.rows(inputs, QStringLiteral("b"))).first(), QStringLiteral("term:b/t1"));
    // Pinning one that was never unpinned writes too.
    KeyValueStore::standard().remove(QStringLiteral("unpinnedShells"));
    state.setShellPinned(inputs, inputs.terminals[2], true);
    // A missing key would also read as a list of size 0, so only validity shows that an empty list
    // was really written.
    EXPECT_TRUE(KeyValueStore::standard().value(QStringLiteral("unpinnedShells")).isValid());
}

TEST_F(SessionListStateTest, StoredValuesAreReadOnceAndOnlyListsOfTextsCount)
{
    CloudPrefs::set(QVariantList{QStringLiteral("chat:b/3")}, QStringLiteral("agentRowOrder"));
    CloudPrefs::set(QVariantList{QStringLiteral("b/t2")}, QStringLiteral("unpinnedShells"));
    const SessionListState state = SessionListState::stored();
    EXPECT_EQ(state.order(), QStringList{"chat:b/3"});
    EXPECT_EQ(state.unpinnedShells(), QSet<QString>{"b/t2"});

    // One element that is not text rejects the whole list; the valid "a" is not salvaged.
    EXPECT_TRUE(SessionListState::storedTexts(QVariantList{QStringLiteral("a"), 3}).isEmpty());
    // A single text is not treated as a list of one.
    EXPECT_TRUE(SessionListState::storedTexts(QStringLiteral("chat:b/3")).isEmpty());
    EXPECT_TRUE(SessionListState::storedTexts({}).isEmpty());
}

TEST_F(SessionListStateTest, TreesAreNewestFirstInFoldersOrderedByTheirNewestItem)
{
    SidebarInputs in;
    // The paths "/src/app" and "~/src/app" with a branch suffix both end in app, so the two chats
    // share a folder. The chat of base c has a late date, 999, and would stand out near the front
    // if filtering by base failed.
    in.sessions = {chat("b", "old", {}, QStringLiteral("/src/app"), 10),
                   chat("b", "new", {}, QStringLiteral("~/src/app \u2387 feature"), 300),
                   chat("b", "tie", {}, QStringLiteral("/x/tie"), 200), chat("c", "other", {}, {}, 999)};
    in.terminals = {shell("b", "t", QStringLiteral("/x/tie"), 200),
                    shell("b", "now", QStringLiteral("/srv/web"))};
    // The third session's folder says wt, but its working directory is a worktree of app, so it
    // lands in app, between the chats dated 300 and 10.
    in.macSessions.insert(QStringLiteral("b"),
                          {mac(QStringLiteral("m"), QStringLiteral("tie"), 200),
                           mac(QStringLiteral("bad"), QStringLiteral("junk"), 0),
                           mac(QStringLiteral("w"), QStringLiteral("wt"), 250,
                               QStringLiteral("/Users/me/code/app/.claude/worktrees/fix-1"))});
    // Replaces the readable date with text that cannot be parsed, which must sort the session last
    // rather than drop it.
    in.macSessions[QStringLiteral("b")][1].updated = QStringLiteral("yesterday");
    // A shell without a start counts as now and leads; an unreadable update is the distant past.
    // A chat, a shell and an agent session of the same date keep that order.
    EXPECT_EQ(shape(SessionListState::tree(in, base("b"), at(1000))),
              QStringLiteral(
                  "web: term:b/now | app: chat:b/new mac:w chat:b/old | tie: chat:b/tie term:b/t mac:m | "
                  "junk: mac:bad"));
    // A base without any sessions gives no folders at all, not an empty one.
    EXPECT_TRUE(SessionListState::tree(in, base("none"), at(0)).isEmpty());
}

TEST(FolderNameTest, NamesComeFromTheLastPartOfThePath)
{
    // The branch suffix is cut before the last part is taken, backslashes separate parts too, and
    // a trailing slash is ignored. A path made only of slashes has no last part and is returned
    // whole.
    const struct
    {
        std::optional<QString> path;
        QString name;
    } cases[] = {
        {std::nullopt, "Other"},
        {QString(), "Other"},
        {QStringLiteral("~"), "~"},
        {QStringLiteral("~/code/app \u2387 feature"), "app"},
        {QStringLiteral("~ \u2387 main"), "~"},
        {QStringLiteral("C:\\work\\site"), "site"},
        {QStringLiteral("/srv/web/"), "web"},
        {QStringLiteral("/"), "/"},
        {QStringLiteral("//"), "//"},
        {QStringLiteral("plain"), "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderName(c.path), c.name) << c.path.value_or(QStringLiteral("<none>")).toStdString();

    // For a .claude worktree the name is the part before the marker; for a .grok worktree it is
    // the part after it. When that part is missing, or the path is no worktree, the session's own
    // folder is used, even if the directory ends differently, as in site against site-folder.
    const struct
    {
        QString cwd, folder, name;
    } macs[] = {
        {"/Users/me/code/app/.claude/worktrees/fix-1", "fix-1", "app"},
        {"/anywhere/else/app/.claude/worktrees/x", "x", "app"},
        {"/.claude/worktrees/x", "given", "given"},
        {"/Users/me/.grok/worktrees/app/fix-1", "fix-1", "app"},
        {"/Users/me/.grok/worktrees/", "given", "given"},
        {"/Users/me/code/site", "site-folder", "site-folder"},
    };
    for (const auto& m : macs) {
        MacSession session = mac(QStringLiteral("s"), m.folder, 0, m.cwd);
        EXPECT_EQ(TreeItem::macSession(session).folderName(), m.name) << m.cwd.toStdString();
    }
}

TEST(TreeItemTest, KindLabelsAndDates)
{
    Session grok = chat("b", "g");
    grok.kind = SessionKind::grok;
    EXPECT_EQ(TreeItem::pinnedChat(grok).kindLabel(), QStringLiteral("GROK"));
    EXPECT_EQ(TreeItem::pinnedChat(chat("b", "c")).kindLabel(), QStringLiteral("CLAUDE"));
    MacSession m = mac(QStringLiteral("m"), QStringLiteral("f"), 5);
    EXPECT_EQ(TreeItem::macSession(m).kindLabel(), QStringLiteral("CLAUDE"));
    m.kind = QStringLiteral("Grok");
    // The comparison is case-sensitive: "Grok" is not recognised and falls back to the default
    // label.
    EXPECT_EQ(TreeItem::macSession(m).kindLabel(), QStringLiteral("CLAUDE"));
    m.kind = QStringLiteral("grok");
    EXPECT_EQ(TreeItem::macSession(m).kindLabel(), QStringLiteral("GROK"));
    EXPECT_EQ(TreeItem::macSession(m).date(at(0)), at(5));
    // The date passed in stands for now and is used only when the shell has no start of its own;
    // the next check, with start 3, ignores it.
    EXPECT_EQ(TreeItem::shell(shell("b", "t")).date(at(77)), at(77));
    EXPECT_EQ(TreeItem::shell(shell("b", "t", {}, 3)).date(at(77)), at(3));
    EXPECT_EQ(TreeItem::shell(shell("b", "t")).id(), QStringLiteral("term:b/t"));
    EXPECT_EQ(TreeItem::macSession(m).id(), QStringLiteral("mac:m"));
    // For the base named "mac" the id leaves the base out, giving "chat:x" instead of
    // "chat:mac/x".
    EXPECT_EQ(TreeItem::pinnedChat(chat("mac", "x")).id(), QStringLiteral("chat:x"));
}
