#include "app/MacAppCommands.h"
#include "app/MacCommands.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Kind = MacCommands::Action::Kind;

// The actions of a menu without its dividers.
QList<QAction*> items(const QMenu& menu)
{
    QList<QAction*> out;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator())
            out.append(action);
    }
    return out;
}

QStringList labels(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(QStringLiteral("Screen %1").arg(i + 1));
    return out;
}

class MacCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override { MacCommands::shared().setSectionLabels({}); }
    void TearDown() override { MacCommands::shared().setSectionLabels({}); }

    MacCommands& commands = MacCommands::shared();
};

} // namespace

TEST_F(MacCommandsTest, TheGoMenuListsAtMostNineScreensWithCtrlDigits)
{
    const struct
    {
        int labels;
        int listed;
    } cases[] = {{0, 0}, {3, 3}, {9, 9}, {12, 9}};
    for (const auto& c : cases) {
        const QList<MacAppCommands::Item> sections = MacAppCommands::sectionItems(labels(c.labels));
        ASSERT_EQ(sections.size(), c.listed) << c.labels;
        for (int i = 0; i < c.listed; ++i) {
            EXPECT_EQ(sections[i].title, QStringLiteral("Screen %1").arg(i + 1));
            EXPECT_EQ(sections[i].shortcut, QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)));
            EXPECT_EQ(sections[i].action, MacCommands::Action::goToSection(i));
        }
    }
}

TEST_F(MacCommandsTest, FixedItemsAndTheirShortcuts)
{
    EXPECT_EQ(MacAppCommands::newChatItem().title, QStringLiteral("New Chat"));
    EXPECT_EQ(MacAppCommands::newChatItem().shortcut, QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(MacAppCommands::newChatItem().action.kind, Kind::newChat);
    EXPECT_EQ(MacAppCommands::settingsItem().title, QStringLiteral("Settings…"));
    EXPECT_EQ(MacAppCommands::settingsItem().shortcut, QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(MacAppCommands::settingsItem().action.kind, Kind::settings);
    const QList<MacAppCommands::Item> trailing = MacAppCommands::trailingGoItems();
    ASSERT_EQ(trailing.size(), 2);
    EXPECT_EQ(trailing[0].title, QStringLiteral("Search"));
    EXPECT_EQ(trailing[0].shortcut, QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(trailing[0].action.kind, Kind::search);
    EXPECT_EQ(trailing[1].title, QStringLiteral("Reload"));
    EXPECT_EQ(trailing[1].shortcut, QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(trailing[1].action.kind, Kind::reload);
}

TEST_F(MacCommandsTest, MenusFollowTheLabelsAndSendTheirActions)
{
    MacAppCommands menus(commands);
    QMenu file;
    QMenu go;
    menus.addFileItems(&file);
    menus.attachGoMenu(&go);
    QSignalSpy sent(&commands, &MacCommands::actions);

    // Before the main window's root has written labels: only the divider, Search and Reload.
    ASSERT_EQ(go.actions().size(), 3);
    EXPECT_TRUE(go.actions()[0]->isSeparator());

    commands.setSectionLabels(labels(12));
    QList<QAction*> goItems = items(go);
    ASSERT_EQ(goItems.size(), 11);
    goItems[3]->trigger();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).at(0).value<MacCommands::Action>(), MacCommands::Action::goToSection(3));

    // A change while running rebuilds the menu.
    commands.setSectionLabels({QStringLiteral("R&D"), QStringLiteral("Mail")});
    goItems = items(go);
    ASSERT_EQ(goItems.size(), 4);
    EXPECT_EQ(goItems[0]->text(), QStringLiteral("R&&D"));
    EXPECT_EQ(goItems[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));
    EXPECT_EQ(goItems[2]->text(), QStringLiteral("Search"));

    goItems[3]->trigger();
    const QList<QAction*> fileItems = items(file);
    ASSERT_EQ(fileItems.size(), 2);
    fileItems[0]->trigger();
    fileItems[1]->trigger();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent.at(1).at(0).value<MacCommands::Action>().kind, Kind::reload);
    EXPECT_EQ(sent.at(2).at(0).value<MacCommands::Action>().kind, Kind::newChat);
    EXPECT_EQ(sent.at(3).at(0).value<MacCommands::Action>().kind, Kind::settings);
}

TEST_F(MacCommandsTest, SubscribersOnlySeeWhatWasSentAfterThey)
{
    commands.send(MacCommands::Action::of(Kind::reload));
    QSignalSpy sent(&commands, &MacCommands::actions);
    QSignalSpy focus(&commands, &MacCommands::focusSearch);
    EXPECT_EQ(sent.size(), 0);
    commands.sendFocusSearch();
    EXPECT_EQ(focus.size(), 1);

    QSignalSpy labelsChanged(&commands, &MacCommands::sectionLabelsChanged);
    commands.setSectionLabels(labels(2));
    commands.setSectionLabels(labels(2));
    EXPECT_EQ(labelsChanged.size(), 1);
}
