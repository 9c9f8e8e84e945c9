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

TEST_F(MacCommandsTest, TheGoMenuListsEveryScreenTheFirstNineWithCtrlDigits)
{
    for (int count : {0, 3, 9, 14}) {
        const QList<MacAppCommands::Item> sections = MacAppCommands::sectionItems(labels(count));
        ASSERT_EQ(sections.size(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(sections[i].title, QStringLiteral("Screen %1").arg(i + 1));
            EXPECT_EQ(sections[i].shortcut,
                      i < 9 ? QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)) : QKeySequence());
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
    const QList<MacAppCommands::Item> expected{
        {QStringLiteral("Back"), QKeySequence(QStringLiteral("Alt+Left")),
         MacCommands::Action::of(Kind::back)},
        {QStringLiteral("Search"), QKeySequence(QStringLiteral("Ctrl+K")),
         MacCommands::Action::of(Kind::search)},
        // F5 is the shown screen's own key: the item shows it and leaves it to the screen.
        {QStringLiteral("Refresh"), QKeySequence(QStringLiteral("F5")),
         MacCommands::Action::of(Kind::refresh), true},
        {QStringLiteral("Reload"), QKeySequence(QStringLiteral("Ctrl+R")),
         MacCommands::Action::of(Kind::reload)},
    };
    EXPECT_EQ(trailing, expected);
}

TEST_F(MacCommandsTest, MenusFollowTheLabelsAndSendTheirActions)
{
    MacAppCommands menus(commands);
    QMenu file;
    QMenu go;
    menus.addFileItems(&file);
    menus.attachGoMenu(&go);
    QSignalSpy sent(&commands, &MacCommands::actions);

    // Before the main window's root has written labels: only the divider and the fixed items.
    ASSERT_EQ(go.actions().size(), 5);
    EXPECT_TRUE(go.actions()[0]->isSeparator());

    commands.setSectionLabels(labels(12));
    QList<QAction*> goItems = items(go);
    ASSERT_EQ(goItems.size(), 16);
    goItems[3]->trigger();
    goItems[11]->trigger();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).at(0).value<MacCommands::Action>(), MacCommands::Action::goToSection(3));
    EXPECT_EQ(sent.at(1).at(0).value<MacCommands::Action>(), MacCommands::Action::goToSection(11));
    sent.clear();

    // A change while running rebuilds the menu; a written "&" is a plain character.
    commands.setSectionLabels({QStringLiteral("R&D"), QStringLiteral("Mail")});
    goItems = items(go);
    ASSERT_EQ(goItems.size(), 6);
    EXPECT_EQ(goItems[0]->text(), QStringLiteral("R&&&D"));
    EXPECT_EQ(goItems[1]->text(), QStringLiteral("&Mail"));
    EXPECT_EQ(goItems[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));
    EXPECT_EQ(goItems[2]->text(), QStringLiteral("&Back"));
    EXPECT_EQ(goItems[3]->text(), QStringLiteral("&Search"));
    EXPECT_EQ(goItems[4]->text(), QStringLiteral("&Refresh"));
    EXPECT_EQ(goItems[4]->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_EQ(goItems[5]->text(), QStringLiteral("R&eload"));

    goItems[5]->trigger();
    const QList<QAction*> fileItems = items(file);
    ASSERT_EQ(fileItems.size(), 2);
    fileItems[0]->trigger();
    fileItems[1]->trigger();
    EXPECT_EQ(fileItems[0]->text(), QStringLiteral("&New Chat"));
    EXPECT_EQ(fileItems[1]->text(), QStringLiteral("&Settings…"));
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(0).at(0).value<MacCommands::Action>().kind, Kind::reload);
    EXPECT_EQ(sent.at(1).at(0).value<MacCommands::Action>().kind, Kind::newChat);
    EXPECT_EQ(sent.at(2).at(0).value<MacCommands::Action>().kind, Kind::settings);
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
