/*
 * Covers the setup window from its helper functions through its view model to the real widgets.
 * The fixture swaps the shared process launcher, service manager and URL opener for fakes and
 * points the executable folder into a temporary home, so each test decides which files exist. Most
 * tests queue a folder answer, call SetupViewModel and read its texts and flags; start() then
 * stores the folder, launches the home base and asks for the pairing window. The window tests open
 * the same flow through a WindowRegistry in both themes and check layout, enabled buttons and the
 * move to pairing.
 */
#include "app/SetupViewModel.h"

#include "app/HomeBaseStatus.h"
#include "app/SetupView.h"
#include "app/SetupWindow.h"
#include "platform/AppPaths.h"
#include "platform/KeyValueStore.h"
#include "platform/WindowRegistry.h"
#include "support/FakeProcessLauncher.h"
#include "support/FakeServiceManager.h"
#include "support/FakeUrlOpener.h"
#include "support/ManualScheduler.h"
#include "support/ScriptedDialogFacade.h"
#include "support/TempHome.h"
#include "support/ArtefactFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// Creates the parent folders and replaces the file if it exists. It has to return void because it
// uses ASSERT_TRUE, and a failed open leaves only this helper: the calling test carries on.
void writeProgram(const QString& path, const QByteArray& bytes = "#!/bin/sh\n", bool executable = true)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // The set is built from nothing and replaces the old permissions, so writing a path again with
    // executable set to false also takes the execute bit away.
    QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    QFile::setPermissions(path, permissions);
}

class SetupViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProcessLauncher::setShared(&m_launcher);
        ServiceManager::setShared(&m_services);
        UrlOpener::setShared(&m_opener);
        // An app folder without a home base inside until a test adds one.
        AppPaths::setExecutableDirForTesting(m_home.path() + QStringLiteral("/app/bin"));
        // Created last, when the fakes and the executable folder are already in place for it to
        // use.
        m_status = std::make_unique<HomeBaseStatus>();
    }
    void TearDown() override
    {
        // Goes first, while the shared fakes it may still reach are installed. The pointers are
        // cleared after that, because the fakes are members of this fixture and end with it.
        m_status.reset();
        AppPaths::setExecutableDirForTesting({});
        UrlOpener::setShared(nullptr);
        ProcessLauncher::setShared(nullptr);
        ServiceManager::setShared(nullptr);
    }

    // Puts in the two files that make a home base count as built in: an executable runtime, and
    // the server's entry script, which may be empty and needs no execute bit.
    void bundle()
    {
        writeProgram(m_home.path() + QStringLiteral("/app/bin/node"));
        writeProgram(m_home.path() + QStringLiteral("/app/share/dunmere/homebase/src/index.js"), "", false);
    }
    QString home() const { return QDir::homePath(); }
    // Only the path is passed around; the tests do not create this folder before choosing it.
    QString notes() const { return m_home.path() + QStringLiteral("/Notes"); }
    static void setTheme(const char* mode)
    {
        // Writes the stored setting and then runs the event loop, so what the change posted is
        // delivered before a window is built.
        KeyValueStore::standard().setValue(QStringLiteral("themeMode"), QString::fromLatin1(mode));
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the temporary home, declared first, outlives the
    // objects that work inside it.
    TempHome m_home;
    ScopedManualScheduler m_clock;
    FakeProcessLauncher m_launcher;
    FakeServiceManager m_services;
    FakeUrlOpener m_opener;
    ScriptedDialogFacade m_dialogs;
    std::unique_ptr<HomeBaseStatus> m_status;
};

// The text in place of a path while no folder is chosen. Both the model test and the window test
// compare against it word for word.
const QString kExplanation = QStringLiteral(
    "Pick the folder that holds your notes, such as your Obsidian vault. Quorrel reads Projects, Areas and "
    "Inbox folders from it, and creates them if they are missing.");

} // namespace

TEST_F(SetupViewTest, ClaudeIsLookedForInFourPlacesInOrder)
{
    EXPECT_EQ(
        claudeCandidates(QStringLiteral("/home/ada")),
        (QStringList{QStringLiteral("/home/ada/.local/bin/claude"),
                     QStringLiteral("/opt/homebrew/bin/claude"), QStringLiteral("/usr/local/bin/claude"),
                     QStringLiteral("/home/ada/.claude/local/claude")}));
    // Plain concatenation: nothing is expanded.
    EXPECT_EQ(claudeCandidates(QStringLiteral("~")).first(), QStringLiteral("~/.local/bin/claude"));

    const QString dir = m_home.path() + QStringLiteral("/candidates");
    const QString plain = dir + QStringLiteral("/plain");
    const QString runnable = dir + QStringLiteral("/runnable");
    const QString second = dir + QStringLiteral("/second");
    const QString folder = dir + QStringLiteral("/folder");
    const QString link = dir + QStringLiteral("/link");
    writeProgram(plain, "x", false);
    writeProgram(runnable);
    writeProgram(second);
    QDir().mkpath(folder);
    // The first argument is the target and the second the link's name, so "link" points at
    // "runnable".
    QFile::link(runnable, link);

    const struct
    {
        QStringList paths;
        std::optional<QString> found;
    } cases[] = {
        {{plain, runnable}, runnable},                    // not executable: skipped
        {{folder, second}, second},                       // a folder is no tool
        {{dir + QStringLiteral("/missing"), link}, link}, // a link to a tool counts
        {{second, runnable}, second},                     // the first one wins
        {{plain, folder, dir + QStringLiteral("/missing")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstExecutable(c.paths), c.found) << c.paths.join(u',').toStdString();
}

TEST_F(SetupViewTest, ClaudeInTheHomeFolderComesFirst)
{
    // The two system-wide places lie outside the temporary home and cannot be emptied by the test.
    // If a real tool is there, the checks that expect none, or expect the last place to win, would
    // fail through no change in the code, so they are skipped.
    const bool systemWide = QFileInfo(QStringLiteral("/opt/homebrew/bin/claude")).isExecutable() ||
                            QFileInfo(QStringLiteral("/usr/local/bin/claude")).isExecutable();
    if (!systemWide) {
        EXPECT_EQ(claudeExecutable(), std::nullopt);
    }

    writeProgram(home() + QStringLiteral("/.claude/local/claude"));
    if (!systemWide) {
        EXPECT_EQ(claudeExecutable(), home() + QStringLiteral("/.claude/local/claude"));
    }
    // Both tools in the home exist now. This one is first in the list and the other is fourth, so
    // it wins whatever the system-wide places hold.
    writeProgram(home() + QStringLiteral("/.local/bin/claude"));
    EXPECT_EQ(claudeExecutable(), home() + QStringLiteral("/.local/bin/claude"));
}

TEST_F(SetupViewTest, NothingChosenYet)
{
    SetupViewModel model(*m_status);
    // With no stored path, restoring leaves the folder unset instead of setting an empty one.
    model.restoreVault();
    EXPECT_EQ(SetupViewModel::title(), QStringLiteral("Set up Quorrel"));
    EXPECT_FALSE(model.vault());
    EXPECT_EQ(model.notesText(), kExplanation);
    EXPECT_EQ(model.chooseButtonTitle(), QStringLiteral("Choose the folder…"));
    EXPECT_FALSE(model.isStepDone(1));
    EXPECT_EQ(model.stepSymbol(1), QStringLiteral("1.circle"));
    EXPECT_EQ(model.stepSymbol(3), QStringLiteral("3.circle"));
    EXPECT_FALSE(model.canStart());

    EXPECT_EQ(SetupViewModel::stepTitle(1), QStringLiteral("Your notes"));
    EXPECT_EQ(SetupViewModel::stepTitle(2), QStringLiteral("Claude Code"));
    EXPECT_EQ(SetupViewModel::stepTitle(3), QStringLiteral("Pair your phone"));
    EXPECT_EQ(SetupViewModel::phoneText(),
              QStringLiteral("Starts the home base, then shows a code to scan in the Quorrel app."));
}

TEST_F(SetupViewTest, ChoosingAFolder)
{
    bundle();
    SetupViewModel model(*m_status);
    QSignalSpy changed(&model, &SetupViewModel::changed);

    // Answers are queued before the dialog is asked for; std::nullopt stands for Cancel. A cancel
    // must not report a change either, which the count of zero checks.
    m_dialogs.answerNextFolder(std::nullopt);
    model.chooseFolder();
    EXPECT_FALSE(model.vault()) << "cancelled";
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(m_dialogs.folderTitles(),
              QStringList{QStringLiteral("Choose the folder that holds your notes.")});
    EXPECT_EQ(m_dialogs.folderPrompts(), QStringList{QStringLiteral("Use this folder")});

    m_dialogs.answerNextFolder(notes());
    model.chooseFolder();
    EXPECT_EQ(model.vault(), notes());
    EXPECT_EQ(model.notesText(), notes());
    EXPECT_EQ(model.chooseButtonTitle(), QStringLiteral("Choose another…"));
    EXPECT_TRUE(model.isStepDone(1));
    EXPECT_EQ(model.stepSymbol(1), QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(model.canStart());
    EXPECT_FALSE(model.showsNotBundledNote());
    // One signal in total: the cancel before gave none, the choice gave one.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(KeyValueStore::standard().contains(QStringLiteral("vaultPath")))
        << "nothing stored before Start";

    m_dialogs.answerNextFolder(std::nullopt);
    model.chooseFolder();
    EXPECT_EQ(model.vault(), notes()) << "a cancel keeps the chosen folder";
    EXPECT_FALSE(model.isStepDone(3)) << "the phone is never done here";
}

TEST_F(SetupViewTest, WithoutAHomeBaseInsideStartStaysDisabled)
{
    SetupViewModel model(*m_status);
    m_dialogs.answerNextFolder(notes());
    model.chooseFolder();
    // With a folder chosen, the absent home base is the only thing left that can hold Start back.
    ASSERT_TRUE(model.vault());
    EXPECT_FALSE(model.isBundled());
    EXPECT_FALSE(model.canStart());
    EXPECT_TRUE(model.showsNotBundledNote());
    // The note says what a home base is and where to read how to install one, and names where this
    // copy looked, on this computer.
    EXPECT_TRUE(SetupViewModel::notBundledText().contains(QStringLiteral("comes separately")));
    EXPECT_TRUE(SetupViewModel::notBundledText().contains(
        QStringLiteral("README's section \u201cA home base\u201d")));
    EXPECT_EQ(
        SetupViewModel::withoutHomeBaseText(),
        QStringLiteral("Without it, Mission Control still works from a notes folder, and so do mail and "
                       "calendar on this computer."));
    const QString bin = m_home.path() + QStringLiteral("/app/bin");
    // Expects two lines joined by one newline: the runtime's path, then the server folder. The
    // window test relies on this when it counts two paragraphs.
    EXPECT_EQ(SetupViewModel::lookedInPaths(), bin + QStringLiteral("/node\n") + m_home.path() +
                                                   QStringLiteral("/app/share/dunmere/homebase"));

    QSignalSpy closed(&model, &SetupViewModel::closeRequested);
    // Called directly, past the disabled button, so start() itself has to refuse: no close
    // request, nothing stored and no process launched.
    model.start();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(KeyValueStore::standard().contains(QStringLiteral("vaultPath")));
    EXPECT_EQ(m_launcher.startCount(), 0);

    // Only the runtime, or only the server folder, is not enough either.
    writeProgram(m_home.path() + QStringLiteral("/app/bin/node"));
    // The same model is asked again after each file appears and its answer changes from false to
    // true, so the check looks at the disk each time and must not be cached at construction.
    EXPECT_FALSE(model.canStart());
    writeProgram(m_home.path() + QStringLiteral("/app/share/dunmere/homebase/src/index.js"), "", false);
    EXPECT_TRUE(model.canStart());
}

TEST_F(SetupViewTest, ClaudeCodeStep)
{
    SetupViewModel model(*m_status);
    ASSERT_FALSE(model.claude()) << "no tool in this home";
    EXPECT_FALSE(model.isStepDone(2));
    EXPECT_EQ(model.stepSymbol(2), QStringLiteral("2.circle"));
    EXPECT_EQ(model.claudeText(),
              QStringLiteral("Not installed. Mission Control works without it; chats need it."));
    EXPECT_TRUE(model.showsInstallRow());
    EXPECT_EQ(SetupViewModel::installLinkTitle(), QStringLiteral("Install Claude Code"));
    EXPECT_EQ(SetupViewModel::checkAgainTitle(), QStringLiteral("Check again"));

    // The fake opener records the address, so no browser is started.
    model.openInstallPage();
    EXPECT_EQ(m_opener.opened(), QList<QUrl>{QUrl(QStringLiteral("https://www.anthropic.com/claude-code"))});

    // Installed while the window is open: seen only after "Check again".
    const QString tool = home() + QStringLiteral("/.local/bin/claude");
    writeProgram(tool);
    // The tool's path is looked up when the model is made and then kept, so the new file goes
    // unnoticed until checkAgain() searches again and reports the change.
    EXPECT_FALSE(model.claude());
    QSignalSpy changed(&model, &SetupViewModel::changed);
    model.checkAgain();
    EXPECT_EQ(model.claude(), tool);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.isStepDone(2));
    EXPECT_EQ(model.stepSymbol(2), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(model.claudeText(),
              QStringLiteral("Found at %1. Chats from the phone run here on your Claude plan.").arg(tool));
    EXPECT_FALSE(model.showsInstallRow());

    // A fresh window finds it at once; Claude Code is not needed for Start.
    SetupViewModel again(*m_status);
    EXPECT_EQ(again.claude(), tool);
    // Step two is done here, but there is neither a folder nor a home base, so the found tool
    // alone does not allow Start.
    EXPECT_FALSE(again.canStart());
}

TEST_F(SetupViewTest, ReopeningShowsTheStoredFolder)
{
    KeyValueStore::standard().setValue(QStringLiteral("vaultPath"), QStringLiteral("/srv/notes"));
    SetupViewModel model(*m_status);
    // The constructor does not read the stored path; restoreVault() has to be called for that.
    EXPECT_FALSE(model.vault()) << "filled when the window shows";
    model.restoreVault();
    EXPECT_EQ(model.vault(), QStringLiteral("/srv/notes"));
    EXPECT_TRUE(model.isStepDone(1));

    // A folder chosen in the window is not replaced by the stored one when it shows again.
    m_dialogs.answerNextFolder(notes());
    model.chooseFolder();
    model.restoreVault();
    EXPECT_EQ(model.vault(), notes());
}

TEST_F(SetupViewTest, StartStoresTheFolderStartsTheHomeBaseAndMovesOnToPairing)
{
    bundle();
    SetupViewModel model(*m_status);
    m_dialogs.answerNextFolder(notes());
    model.chooseFolder();

    // Both signals write into one list, because the order matters: the setup window closes first,
    // then the pairing window is asked for. Two separate spies would give only the counts.
    QStringList order;
    QObject::connect(&model, &SetupViewModel::closeRequested, &model,
                     [&] { order.append(QStringLiteral("close")); });
    QObject::connect(&model, &SetupViewModel::openWindowRequested, &model,
                     [&](const QString& id) { order.append(QStringLiteral("open ") + id); });
    model.start();

    EXPECT_EQ(KeyValueStore::standard().string(QStringLiteral("vaultPath")), notes());
    EXPECT_EQ(m_launcher.startCount(), 1) << "the built-in home base starts";
    // Right after start() the status already shows its interim text, with no wait for the launched
    // process.
    EXPECT_EQ(m_status->lastProblem(), QStringLiteral("Starting…"));
    EXPECT_FALSE(m_status->notSetUp());
    EXPECT_EQ(order, (QStringList{QStringLiteral("close"), QStringLiteral("open pair")}));
}

TEST_F(SetupViewTest, LongTextIsElidedInTheMiddleToThreeLines)
{
    const QFont font = QApplication::font();
    const int width = 300;
    // Counts lines by laying the text out independently of the function under test. Wrapping may
    // fall anywhere, since a path without spaces offers few word boundaries.
    auto lines = [&](const QString& text) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the next createLine(), as it decides how many
            // characters this line takes and where the next begins. An invalid line means the text
            // is used up.
            line.setLineWidth(width);
            ++count;
        }
        layout.endLayout();
        return count;
    };

    const QString shortPath = QStringLiteral("/home/ada/Notes");
    // Text that already fits comes back unchanged, with no ellipsis.
    EXPECT_EQ(elideMiddleToLines(shortPath, font, width, 3), shortPath);

    // Makes a path of 549 characters: 9 for the start, 80 for folders 0 to 9, 450 for folders 10
    // to 59 and 10 for the last name. The assertion below confirms that this needs more than three
    // lines.
    QString deep = QStringLiteral("/home/ada");
    for (int i = 0; i < 60; ++i)
        deep += QStringLiteral("/folder%1").arg(i);
    deep += QStringLiteral("/The Vault");
    ASSERT_GT(lines(deep), 3);
    const QString shown = elideMiddleToLines(deep, font, width, 3);
    EXPECT_LE(lines(shown), 3);
    EXPECT_EQ(lines(elideMiddleToLines(deep, font, width, 1)), 1);
    // Splits the result at the ellipsis. What is before it must begin the original path and what
    // is after it must end it, so characters may be dropped only from the middle. An index above
    // zero means that some of the start is kept.
    const qsizetype dots = shown.indexOf(u'…');
    ASSERT_GT(dots, 0);
    EXPECT_TRUE(deep.startsWith(shown.left(dots)));
    EXPECT_TRUE(deep.endsWith(shown.mid(dots + 1)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/The Vault"))) << "the folder's own name stays";
    EXPECT_GT(shown.size(), 60) << "uses the room it has";
}

// Lines of a text field's document, paragraph by paragraph: how wide each one is drawn.
static QList<QList<qreal>> drawnLines(QTextEdit* field)
{
    QList<QList<qreal>> paragraphs;
    // Each block is one paragraph, and its lines exist only once the document has been laid out,
    // so the caller shows the field and processes events first. naturalTextWidth() gives the width
    // the text really takes, not the width it was offered.
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
        QList<qreal> widths;
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            widths.append(block.layout()->lineAt(i).naturalTextWidth());
        paragraphs.append(widths);
    }
    return paragraphs;
}

TEST_F(SetupViewTest, WithoutAHomeBaseTheWindowSaysWhatOneIsAndWhereItWasLookedFor)
{
    // A deep install folder: its paths take more than a line.
    AppPaths::setExecutableDirForTesting(
        m_home.path() + QStringLiteral("/opt/builds/dunmere-nightly-2026-12-17/release/bin"));
    for (const char* theme : {"dos", "pro"}) {
        setTheme(theme);
        WindowRegistry registry;
        // The registry builds the window through the given function, and QPointer turns null by
        // itself when the window is deleted.
        QPointer<QWidget> setup =
            registry.open(QStringLiteral("setup"), [&] { return makeSetupWindow(*m_status, registry); });
        ASSERT_TRUE(setup);
        // Lets the shown window settle before its visibility, line widths and heights are read.
        QCoreApplication::processEvents();

        QWidget* note = setup->findChild<QWidget*>(QStringLiteral("homeBaseNote"));
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->isVisible()) << theme;
        QStringList shown;
        for (QLabel* label : note->findChildren<QLabel*>()) {
            shown.append(label->text());
            EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        EXPECT_TRUE(shown.contains(SetupViewModel::notBundledText()));
        EXPECT_TRUE(shown.contains(SetupViewModel::withoutHomeBaseText()));

        // The paths can be selected and copied whole, and break where a line is full, not after
        // their first "/".
        auto* paths = setup->findChild<QTextEdit*>(QStringLiteral("lookedIn"));
        ASSERT_TRUE(paths);
        EXPECT_TRUE(paths->isReadOnly());
        EXPECT_TRUE(paths->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_EQ(paths->toPlainText(), SetupViewModel::lookedInPaths());
        const QList<QList<qreal>> paragraphs = drawnLines(paths);
        // One paragraph for each looked-in path, as the text holds a single newline.
        ASSERT_EQ(paragraphs.size(), 2);
        bool wrapped = false;
        for (const QList<qreal>& lines : paragraphs) {
            // The last line of a paragraph may be short, so it is left out: with three lines, 0
            // and 1 are checked, and with one line none is. In a field 400 pixels wide, each
            // checked line must be wider than 340.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                wrapped = true;
                EXPECT_GT(lines[i], paths->width() * 0.85) << theme << ": line " << i << " ends early";
            }
        }
        EXPECT_TRUE(wrapped) << "the test's paths should take more than a line";
        // The field must be at least as tall as its document, or some of the paths would be out of
        // sight until scrolled.
        EXPECT_GE(paths->height(), int(paths->document()->size().height())) << "every line shows";

        QPushButton* start = nullptr;
        // Buttons are matched by their title; a button that does not match leaves the earlier find
        // in place.
        for (QPushButton* b : setup->findChildren<QPushButton*>())
            start = b->text() == SetupViewModel::startTitle() ? b : start;
        ASSERT_TRUE(start);
        EXPECT_FALSE(start->isEnabled());
        setup->grab().save(artefactFolder() + QStringLiteral("/setup-no-home-base-") +
                           QLatin1StringView(theme) + QStringLiteral(".png"));
        setup->close();
    }

    // With a home base inside, the note goes.
    AppPaths::setExecutableDirForTesting(m_home.path() + QStringLiteral("/app/bin"));
    bundle();
    WindowRegistry registry;
    QPointer<QWidget> setup =
        registry.open(QStringLiteral("setup"), [&] { return makeSetupWindow(*m_status, registry); });
    ASSERT_TRUE(setup);
    QCoreApplication::processEvents();
    // The note is still part of the window and merely hidden, so the lookup finds it in this case
    // too.
    EXPECT_FALSE(setup->findChild<QWidget*>(QStringLiteral("homeBaseNote"))->isVisible());
}

TEST_F(SetupViewTest, WindowInBothThemes)
{
    bundle();
    for (const char* theme : {"dos", "pro"}) {
        setTheme(theme);
        // Start in the first pass stores the folder. Without this removal the second window would
        // open with that path filled in, and the checks for the explanation and the disabled Start
        // button would fail.
        KeyValueStore::standard().remove(QStringLiteral("vaultPath"));
        WindowRegistry registry;
        QPointer<QWidget> setup =
            registry.open(QStringLiteral("setup"), [&] { return makeSetupWindow(*m_status, registry); });
        ASSERT_TRUE(setup);
        QCoreApplication::processEvents();
        EXPECT_EQ(setup->windowTitle(), QStringLiteral("Set up Dunmere"));
        EXPECT_EQ(setup->width(), 440) << theme;
        // Equal minimum and maximum sizes are what fix a Qt window's size.
        EXPECT_EQ(setup->minimumSize(), setup->maximumSize()) << "not resizable";

        // Searches by the current text at each call and returns null if there is no match. The
        // folder button's title changes from "Choose the folder…" to "Choose another…" after a
        // choice, so it has to be looked up again under its new title.
        auto button = [&](const QString& text) -> QPushButton* {
            for (QPushButton* b : setup->findChildren<QPushButton*>()) {
                if (b->text() == text)
                    return b;
            }
            return nullptr;
        };
        QPushButton* start = button(QStringLiteral("Start"));
        ASSERT_TRUE(start);
        // The home base is built in here, so the missing folder alone keeps Start disabled.
        EXPECT_FALSE(start->isEnabled());
        ASSERT_TRUE(button(QStringLiteral("Install Claude Code")));
        EXPECT_TRUE(button(QStringLiteral("Install Claude Code"))->isVisible());
        QWidget* notes = setup->findChild<QWidget*>(QStringLiteral("notes"));
        ASSERT_TRUE(notes);
        EXPECT_EQ(notes->property("displayedText").toString(), kExplanation);

        // The answer has to be queued before the click, because the click asks the dialog at once.
        // The this-> is needed because the local widget pointer named notes hides the fixture's
        // method.
        m_dialogs.answerNextFolder(this->notes());
        ASSERT_TRUE(button(QStringLiteral("Choose the folder…")));
        button(QStringLiteral("Choose the folder…"))->click();
        EXPECT_TRUE(button(QStringLiteral("Choose another…")));
        EXPECT_EQ(notes->property("displayedText").toString(), this->notes());
        EXPECT_TRUE(start->isEnabled());
        EXPECT_FALSE(setup->grab().isNull());

        start->click();
        // The closed window is deleted through a deferred event, which is delivered here
        // explicitly so that the QPointer turns null. The raw pointers start and notes belonged to
        // that window and must not be used from here on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(setup) << "the setup window closes";
        // The pairing window is found in the same registry under "pair", the id that start() asks
        // to open.
        QWidget* pair = registry.window(QStringLiteral("pair"));
        ASSERT_TRUE(pair);
        EXPECT_TRUE(pair->isVisible());
        EXPECT_EQ(pair->windowTitle(), QStringLiteral("Pair a phone"));
    }
}
