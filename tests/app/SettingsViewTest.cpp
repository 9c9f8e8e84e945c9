/*
 * Drives the settings sheet through its own widgets, then the sheets that the main window's
 * content opens. The settings tests build a SettingsModel and a SettingsView inside a QDialog, act
 * by clicks and keys, and read results back from the widgets or from the shared stores. A change
 * can rebuild the form, so the tests call flushEvents() and then look widgets up again by object
 * name. The content tests change state on a ContentView and check that ContentViewWidget opens and
 * closes the matching dialog; the step from the model sheet to a folder sheet also needs the
 * manual clock moved on.
 */
#include "app/SettingsView.h"

#include "app/ContentViewWidget.h"
#include "app/SettingsModel.h"
#include "app/SourcesSectionView.h"
#include "core/HomeBaseStore.h"
#include "core/RouteChoice.h"
#include "main/ContentView.h"
#include "main/FolderPickerView.h"
#include "main/ModelPickerView.h"
#include "panes/LinkBrowser.h"
#include "platform/KeyValueStore.h"
#include "platform/MemoryKeychainBackend.h"
#include "support/BaseListEnvironment.h"
#include "support/FakeServiceManager.h"
#include "support/FakeWidgetCenter.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/ArtefactFolder.h"
#include "support/Wait.h"
#include "ui/Theme.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Searches the current form on each call, so the result only fits the form as it stands now. After
// a change and a flush, call it again instead of keeping the old list.
QList<QWidget*> machineRows(const SettingsView& view)
{
    QList<QWidget*> rows;
    for (QWidget* w : view.form()->findChildren<QWidget*>(QStringLiteral("machineRow")))
        rows.append(w);
    return rows;
}

class SettingsViewTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // The theme is stored before the test body builds a view, and the flush delivers whatever
        // that change posted, so the view starts out in the theme of the parameter.
        KeyValueStore::standard().setValue(Theme::key(), QString::fromLatin1(GetParam()));
        flushEvents();
    }

    BaseListEnvironment m_env;
    // These references are bound to members of m_env while the fixture is constructed, so m_env
    // has to stay declared above them.
    TempHome& m_home = m_env.home;
    ScopedManualScheduler& m_clock = m_env.clock;
    MemoryKeychainBackend& m_keychain = m_env.keychain;
    FakeWidgetCenter& m_widgets = m_env.widgets;
    FakeServiceManager& m_services = m_env.services;
};

HomeBase paired(const QString& id, const QString& name)
{
    HomeBase b;
    b.id = id;
    b.name = name;
    b.relay = QStringLiteral("relay.example.com");
    // The relay id is the id in lower case: "P1" gives "p1".
    b.relayId = id.toLower();
    return b;
}

} // namespace

TEST_P(SettingsViewTest, TheSheetAsItsUserSeesIt)
{
    HomeBaseStore::saveOtherMachines({paired("P1", "Studio <b>Mac</b>"), paired("P2", "Laptop")});
    KeyValueStore::standard().setValue(QStringLiteral("missionSource"), QStringLiteral("base:P1"));
    // Only P1 is in the connection map. P2 has no entry at all, and its row is expected to read
    // "Not connected".
    SettingsModel model({{QStringLiteral("P1"), true}}, {});
    QDialog sheet;
    SettingsView view(&model, &sheet);
    themedWindow(&sheet);
    sheet.resize(view.sizeHint());
    sheet.show();
    flushEvents();

    const QList<QWidget*> rows = machineRows(view);
    ASSERT_EQ(rows.size(), 2);
    // Names from other machines are plain text.
    auto* name = rows[0]->findChild<QLabel*>(QStringLiteral("machineName"));
    // This is the check that matters for a name with markup. With Qt's automatic format the label
    // would draw "Mac" in bold and hide the tags, while text() would still return the same raw
    // string.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("Studio <b>Mac</b>"));
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("statusDot"))->accessibleName(), "Connected");
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("statusDot"))->accessibleName(), "Not connected");
    EXPECT_TRUE(rows[0]->findChild<QLabel*>(QStringLiteral("vaultCheck")));
    // The mark belongs to the machine that missionSource names, here "base:P1", so the second row
    // must lack it.
    EXPECT_FALSE(rows[1]->findChild<QLabel*>(QStringLiteral("vaultCheck")));
    EXPECT_TRUE(view.sourcesSection());
    EXPECT_EQ(view.currentPage()->windowTitle(), QStringLiteral("Settings"));

    // The theme is part of the name, as in settings-dos.png, so the two parameter runs do not
    // overwrite each other's picture.
    const QString file = artefactFolder() + QStringLiteral("/settings-") + QLatin1StringView(GetParam()) +
                         QStringLiteral(".png");
    EXPECT_TRUE(sheet.grab().save(file)) << file.toStdString();

    // A source row pushes its picker; Back returns to the form.
    view.sourcesSection()->rowButtons()[3]->click();
    // Two pages are the form and the picker on top of it; pop() brings the count back to one.
    EXPECT_EQ(view.stack()->count(), 2);
    sheet.grab().save(artefactFolder() + QStringLiteral("/settings-picker-") + QLatin1StringView(GetParam()) +
                      QStringLiteral(".png"));
    view.pop();
    EXPECT_EQ(view.stack()->count(), 1);

    QSignalSpy done(&view, &SettingsView::doneRequested);
    view.doneButton()->click();
    EXPECT_EQ(done.count(), 1);
}

TEST_P(SettingsViewTest, TypingSurvivesRebuildsAndAddingPairsAMachine)
{
    SettingsModel model({}, {});
    QDialog sheet;
    SettingsView view(&model, &sheet);
    sheet.show();
    flushEvents();
    EXPECT_TRUE(machineRows(view).isEmpty());
    EXPECT_FALSE(view.addButton()->isEnabled());

    view.pairLinkField()->setFocus();
    QTest::keyClicks(view.pairLinkField(),
                     QStringLiteral("tarnvales://pair?name=Desk&relay=r.example&id=desk"));
    EXPECT_TRUE(view.addButton()->isEnabled());
    // Kept only to compare addresses. The rebuild below puts a new field in place, so this pointer
    // must not be followed afterwards.
    QLineEdit* before = view.pairLinkField();
    // Announcing a route change makes the form rebuild while a link is half entered. The new field
    // must carry the typed text over, and the Add button must stay enabled to match it.
    RouteChoice::shared().postRoutesChanged();
    flushEvents();
    ASSERT_NE(view.pairLinkField(), before);
    EXPECT_EQ(view.form()->property("routeTick").toInt(), 1);
    EXPECT_EQ(view.pairLinkField()->text(),
              QStringLiteral("tarnvales://pair?name=Desk&relay=r.example&id=desk"));
    EXPECT_TRUE(view.addButton()->isEnabled());

    view.addButton()->click();
    flushEvents();
    // Adding uses the link up: the field is empty again, and the name "Desk" from the link's query
    // becomes the row's label.
    EXPECT_EQ(view.pairLinkField()->text(), QString());
    const QList<QWidget*> rows = machineRows(view);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("machineName"))->text(), QStringLiteral("Desk"));
    // Several labels may share the footer's object name, so one match among them is enough.
    bool footer = false;
    for (QLabel* l : view.form()->findChildren<QLabel*>(QStringLiteral("sectionFooter")))
        footer |= l->text() == QStringLiteral("Paired with Desk.");
    EXPECT_TRUE(footer);

    // The row's menu removes a machine paired here.
    ASSERT_EQ(rows[0]->actions().size(), 1);
    EXPECT_EQ(rows[0]->actions()[0]->text(), QStringLiteral("Remove from this computer"));
    rows[0]->actions()[0]->trigger();
    flushEvents();
    EXPECT_TRUE(machineRows(view).isEmpty());
}

TEST_P(SettingsViewTest, ControlsWriteThePreferencesAtOnce)
{
    SettingsModel model({}, {});
    QDialog sheet;
    SettingsView view(&model, &sheet);
    sheet.show();
    flushEvents();

    auto* links = view.form()->findChild<QComboBox*>(QStringLiteral("linkBrowser"));
    ASSERT_TRUE(links);
    ASSERT_EQ(links->count(), 3);
    EXPECT_EQ(links->itemText(1), QStringLiteral("In-app browser"));
    links->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it by hand to stand for the click.
    Q_EMIT links->activated(2);
    flushEvents();
    EXPECT_EQ(LinkBrowserSetting::current(), LinkBrowser::edge);
    // The combo box is looked up anew, because the one in links may belong to a form that has been
    // replaced.
    EXPECT_EQ(view.form()->findChild<QComboBox*>(QStringLiteral("linkBrowser"))->currentIndex(), 2);

    // Picks the theme that is not active, "pro" for "dos" and "dos" for "pro", so that the click
    // is a real change.
    const QString other = GetParam() == QStringLiteral("dos") ? QStringLiteral("pro") : QStringLiteral("dos");
    for (QPushButton* b : view.form()->findChildren<QPushButton*>(QStringLiteral("lookSegment"))) {
        if (b->property("value").toString() == other) {
            b->click();
            // Leaving right after the click keeps the loop away from the remaining pointers, which
            // were collected before the change.
            break;
        }
    }
    flushEvents();
    EXPECT_EQ(KeyValueStore::standard().string(Theme::key()), other);
    for (QPushButton* b : view.form()->findChildren<QPushButton*>(QStringLiteral("lookSegment")))
        EXPECT_EQ(b->isChecked(), b->property("value").toString() == other);
}

// Each TEST_P above runs once with "dos" and once with "pro".
INSTANTIATE_TEST_SUITE_P(Themes, SettingsViewTest, ::testing::Values("dos", "pro"));

// The main window's content opens the real sheets.
class ContentSheetsTest : public ::testing::Test
{
protected:
    BaseListEnvironment m_env;
    TempHome& m_home = m_env.home;
    ScopedManualScheduler& m_clock = m_env.clock;
    MemoryKeychainBackend& m_keychain = m_env.keychain;
    FakeWidgetCenter& m_widgets = m_env.widgets;
    FakeServiceManager& m_services = m_env.services;
};

TEST_F(ContentSheetsTest, SettingsModelAndFolderSheetsAreTheRealOnes)
{
    // One base without an address: nothing is asked of any network.
    HomeBase only;
    only.id = QStringLiteral("solo");
    only.name = QStringLiteral("Solo");
    // The content asks this function for its bases. The lambda holds its own copy of the base, so
    // the local variable can change without affecting it.
    ContentView content(nullptr, [only] { return QList<HomeBase>{only}; });
    ContentViewWidget widget(content);

    content.sheets().setShowSettings(true);
    ASSERT_TRUE(widget.settingsSheet());
    auto* settings = widget.settingsSheet()->findChild<SettingsView*>();
    ASSERT_TRUE(settings);
    settings->doneButton()->click();
    // Done clears the flag and closes the sheet; the flush lets the closing finish before both are
    // checked.
    flushEvents();
    EXPECT_FALSE(content.sheets().showSettings());
    EXPECT_FALSE(widget.settingsSheet());

    content.pickers().startNewChat();
    ASSERT_TRUE(content.pickers().choosingKind());
    ASSERT_TRUE(widget.modelSheet());
    auto* picker = widget.modelSheet()->findChild<ModelPickerView*>();
    ASSERT_TRUE(picker);
    QList<QPushButton*> rows = picker->findChildren<QPushButton*>(QStringLiteral("chooseButton"));
    ASSERT_FALSE(rows.isEmpty());
    rows[0]->click();
    flushEvents();
    EXPECT_FALSE(content.pickers().choosingKind());
    EXPECT_FALSE(widget.modelSheet());
    // The folder sheet opens only once the model sheet had time to close.
    EXPECT_FALSE(content.pickers().pendingAdd());
    // No real time passes. The pending folder choice is still empty just before this step and set
    // just after it, which ties the opening to the scheduler.
    m_clock->advance(400ms);
    ASSERT_TRUE(content.pickers().pendingAdd());
    EXPECT_EQ(content.pickers().pendingAdd()->base.id, QStringLiteral("solo"));
    ASSERT_TRUE(widget.chatFolderSheet());
    EXPECT_TRUE(widget.chatFolderSheet()->findChild<FolderPickerView*>());
    // Cancelling the sheet must also clear the pending choice behind it, or the state would still
    // ask for a folder with no dialog open.
    widget.chatFolderSheet()->reject();
    flushEvents();
    EXPECT_FALSE(content.pickers().pendingAdd());
}

TEST_F(ContentSheetsTest, AShellChoiceOpensTheShellFolderSheet)
{
    HomeBase only;
    only.id = QStringLiteral("solo");
    ContentView content(nullptr, [only] { return QList<HomeBase>{only}; });
    ContentViewWidget widget(content);

    content.pickers().startNewChat();
    ASSERT_TRUE(widget.modelSheet());
    widget.modelSheet()->reject();
    // The model sheet is dismissed first and the shell choice reported directly to the pickers, so
    // this test does not depend on a button in the picker.
    content.pickers().terminalChosen();
    m_clock->advance(400ms);
    ASSERT_EQ(content.pickers().pendingTerminal(), only);
    ASSERT_TRUE(widget.terminalFolderSheet());
    EXPECT_TRUE(widget.terminalFolderSheet()->findChild<FolderPickerView*>());
    // Chat and shell use separate folder sheets with separate pending states, and only the shell's
    // may open here.
    EXPECT_FALSE(widget.chatFolderSheet());
    widget.terminalFolderSheet()->reject();
    flushEvents();
    EXPECT_FALSE(content.pickers().pendingTerminal());
}
