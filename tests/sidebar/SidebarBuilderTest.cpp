#include "sidebar/SidebarBuilder.h"

#include "sidebar/SidebarFixtures.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// One line per row, two spaces per level: the row's kind, its text or title, and its marks.
QString outline(const QList<SidebarNode>& nodes, int depth = 0)
{
    static const char* kinds[] = {"heading", "usage", "search", "chat",   "shell",   "all",
                                  "folder",  "tree",  "mac",    "tshell", "nomatch", "empty"};
    QStringList lines;
    for (const SidebarNode& n : nodes) {
        QString line = QString(depth * 2, u' ') + QLatin1StringView(kinds[int(n.row.kind)]);
        const QString title = n.row.title();
        if (!title.isEmpty())
            line += u' ' + title;
        if (n.row.isGroup())
            line += QStringLiteral(" (%1%2)")
                        .arg(n.row.count)
                        .arg(n.row.open ? QStringLiteral(" open") : QString());
        if (n.row.kind == SidebarRow::Kind::treeShell)
            line += n.row.pinned ? QStringLiteral(" pinned") : QStringLiteral(" unpinned");
        lines.append(line);
        const QString inner = outline(n.children, depth + 1);
        if (!inner.isEmpty())
            lines.append(inner);
    }
    return lines.join(u'\n');
}

Usage usage(const char* json)
{
    return Usage::decode(QByteArray(json)).value_or(Usage{});
}

class SidebarBuilderTest : public ::testing::Test
{
protected:
    QString build(const QString& query = {}, bool phoneKey = false, bool offerSetUp = false) const
    {
        SidebarBuilder::Options options;
        options.query = query;
        options.phoneKey = phoneKey;
        options.offerSetUp = offerSetUp;
        options.macOpen = macOpen;
        options.openFolders = openFolders;
        options.now = at(1000);
        return outline(SidebarBuilder::build(std::make_shared<SidebarInputs>(inputs), state, options));
    }

    SidebarInputs inputs;
    SessionListState state;
    QSet<QString> macOpen, openFolders;
};

} // namespace

TEST_F(SidebarBuilderTest, EmptyStatesChooseTheirSentence)
{
    EXPECT_EQ(build(),
              QStringLiteral("heading Your chats\n  empty Set up a home base (Home Base \u2192 Set up "
                             "this computer\u2026) or keep a Claude API key in the keyring."));
    EXPECT_EQ(build({}, true),
              QStringLiteral("heading Your chats\n  empty Click + to chat with Claude on this computer."));

    // Bases listed but nothing on them; a usage report still shows above.
    inputs.bases = {base("b", QStringLiteral("Studio"))};
    inputs.macSessions.insert(QStringLiteral("b"), {});
    inputs.usage.insert(QStringLiteral("b"), usage(R"({"claude":{"at":1,"fiveHour":{"percent":5}}})"));
    EXPECT_EQ(build({}, true),
              QStringLiteral("heading Usage\n  usage\n"
                             "heading Your chats\n  empty Connect to a home base to reach Claude and Grok."));
    // The home base here is not set up yet: the list says how, with the Home Base menu's own words.
    EXPECT_EQ(
        build({}, true, true),
        QStringLiteral("heading Usage\n  usage\n"
                       "heading Your chats\n  empty No home base runs here yet: Home Base \u2192 Set up "
                       "this computer\u2026 starts one."));
}

TEST_F(SidebarBuilderTest, SectionsHoldRowsThenTheTreeAndThePhoneComesLast)
{
    inputs.bases = {base("b", QStringLiteral("Studio")), base("quiet"),
                    base("h", QStringLiteral(""), QStringLiteral("box.lan"))};
    inputs.sessions = {chat("b", "1", "Fix login", QStringLiteral("/src/app"), 50),
                       chat("phone", "p", "Groceries"), chat("h", "2", "Deploy", {}, 20)};
    inputs.terminals = {shell("b", "t", QStringLiteral("/src/app"), 10),
                        shell("b", "u", QStringLiteral("/srv"), 5)};
    inputs.macSessions.insert(QStringLiteral("b"), {mac(QStringLiteral("m1"), QStringLiteral("site"), 40)});
    state = SessionListState({}, {QStringLiteral("b/u")});
    macOpen = {QStringLiteral("b"), QStringLiteral("h")};
    openFolders = {QStringLiteral("b/app"), QStringLiteral("h/app")};
    EXPECT_EQ(build(), QStringLiteral("search\n"
                                      "heading On Studio\n"
                                      "  chat Fix login\n"
                                      "  shell zsh t\n"
                                      "  all All sessions (4 open)\n"
                                      "    folder app (2 open)\n"
                                      "      tree Fix login\n"
                                      "      tshell zsh t pinned\n"
                                      "    folder site (1)\n"
                                      "      mac m1\n"
                                      "    folder srv (1)\n"
                                      "      tshell zsh u unpinned\n"
                                      "heading On box.lan\n"
                                      "  chat Deploy\n"
                                      "  all All sessions (1 open)\n"
                                      "    folder Other (1)\n"
                                      "      tree Deploy\n"
                                      "heading This computer\n"
                                      "  chat Groceries"));

    // A closed group counts its entries and holds no rows until it is opened.
    macOpen.clear();
    EXPECT_EQ(build(), QStringLiteral("search\n"
                                      "heading On Studio\n"
                                      "  chat Fix login\n"
                                      "  shell zsh t\n"
                                      "  all All sessions (4)\n"
                                      "heading On box.lan\n"
                                      "  chat Deploy\n"
                                      "  all All sessions (1)\n"
                                      "heading This computer\n"
                                      "  chat Groceries"));

    // Only phone chats and no base: the search row and the phone's section.
    inputs.bases.clear();
    inputs.sessions = {chat("phone", "p", "Groceries")};
    inputs.terminals.clear();
    inputs.macSessions.clear();
    EXPECT_EQ(build(), QStringLiteral("search\nheading This computer\n  chat Groceries"));
}

TEST_F(SidebarBuilderTest, UsageRowsNeedSomethingToShowAndNamesOnlyWithTwoBases)
{
    inputs.sessions = {chat("a", "1")};
    inputs.bases = {base("a", QStringLiteral("Studio"))};
    inputs.usage.insert(QStringLiteral("a"),
                        usage(R"({"turns":{"today":{},"week":{"x":{"turns":0,"tokens":5}}}})"));
    EXPECT_FALSE(build().contains(QStringLiteral("Usage")));

    inputs.usage.insert(QStringLiteral("a"), usage(R"({"grok":{"percent":1,"period":"day","at":1}})"));
    SidebarBuilder::Options options;
    options.now = at(0);
    QList<SidebarNode> nodes = SidebarBuilder::build(std::make_shared<SidebarInputs>(inputs), state, options);
    ASSERT_EQ(nodes.first().row.text, QStringLiteral("Usage"));
    ASSERT_EQ(nodes.first().children.size(), 1);
    EXPECT_EQ(nodes.first().children[0].row.text, QString());

    inputs.bases.append(base("b", QStringLiteral("Laptop")));
    inputs.usage.insert(QStringLiteral("b"), usage(R"({"claude":{"at":1}})"));
    inputs.usage.insert(QStringLiteral("gone"), usage(R"({"claude":{"at":1}})"));
    nodes = SidebarBuilder::build(std::make_shared<SidebarInputs>(inputs), state, options);
    ASSERT_EQ(nodes.first().children.size(), 2);
    EXPECT_EQ(nodes.first().children[0].row.text, QStringLiteral("STUDIO"));
    EXPECT_EQ(nodes.first().children[1].row.text, QStringLiteral("LAPTOP"));
    // The numbers were read at 1 ms after 1970: far more than an hour ago.
    EXPECT_TRUE(nodes.first().children[0].row.staleness.has_value());
}

TEST_F(SidebarBuilderTest, SearchFindsTitlesInEveryFolderNewestFirst)
{
    inputs.bases = {base("b", QStringLiteral("Studio")), base("c", QStringLiteral("Laptop"))};
    inputs.sessions = {chat("b", "1", "Fix ABC login", QStringLiteral("/one"), 10),
                       chat("b", "2", "Unrelated", QStringLiteral("/one"), 500),
                       chat("phone", "p", "abc on the phone"), chat("c", "3", "Nothing here")};
    inputs.macSessions.insert(QStringLiteral("b"),
                              {mac(QStringLiteral("older abc"), QStringLiteral("two"), 5),
                               mac(QStringLiteral("newer abc"), QStringLiteral("three"), 60)});
    inputs.terminals = {shell("b", "abc", QStringLiteral("/four"), 30)};
    EXPECT_EQ(build(QStringLiteral("  abc\t")), QStringLiteral("search\n"
                                                               "heading On Studio\n"
                                                               "  mac newer abc\n"
                                                               "  tshell zsh abc pinned\n"
                                                               "  tree Fix ABC login\n"
                                                               "  mac older abc\n"
                                                               "heading This computer\n"
                                                               "  chat abc on the phone"));

    EXPECT_EQ(build(QStringLiteral(" zzz ")),
              QStringLiteral("search\nnomatch No titles match \u201Czzz\u201D."));
    // Blank text is no search; a line break is not trimmed.
    EXPECT_FALSE(build(QStringLiteral(" \t ")).contains(QStringLiteral("nomatch")));
    EXPECT_TRUE(build(QStringLiteral("abc\n")).contains(QStringLiteral("nomatch")));
}

TEST_F(SidebarBuilderTest, OnlyTheRowsOfASectionsOrderAreDraggable)
{
    inputs.bases = {base("b")};
    inputs.sessions = {chat("b", "1"), chat("phone", "p")};
    SidebarBuilder::Options options;
    options.macOpen = {QStringLiteral("b")};
    QList<SidebarNode> nodes = SidebarBuilder::build(std::make_shared<SidebarInputs>(inputs), state, options);
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_TRUE(nodes[1].children[0].row.draggable);
    EXPECT_FALSE(nodes[1].children[1].row.draggable); // "All sessions"
    EXPECT_FALSE(nodes[1].children[1].children[0].children[0].row.draggable);
    EXPECT_TRUE(nodes[2].children[0].row.draggable);
    options.query = QStringLiteral("p");
    nodes = SidebarBuilder::build(std::make_shared<SidebarInputs>(inputs), state, options);
    EXPECT_FALSE(nodes.last().children[0].row.draggable);
}
