/*
 * Runs the terminal widget in a themed window against a fake home base and checks both directions:
 * output from the server must show in the engine, the status label, the links and the clipboard,
 * while keys, pastes and sizes must arrive at the server as frames. open() builds and shows the
 * widget and waits for its socket, so that tests can send output at once. Opened links go to a
 * recording opener that is installed for the length of each test. Some rules of TerminalHost on
 * links, clipboard and focus are checked by calling it directly.
 */
#include "panes/TerminalScreenWidget.h"

#include "core/HomeBase.h"
#include "panes/LinkBrowser.h"
#include "panes/TerminalHost.h"
#include "panes/TerminalScreen.h"
#include "platform/KeyValueStore.h"
#include "platform/TerminalView.h"
#include "support/FakeHomeBase.h"
#include "support/FakeUrlOpener.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/ThemeSwitch.h"
#include "support/Wait.h"
#include "support/ArtefactFolder.h"
#include "ui/Theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr char kPath[] = "/terminals/sh-1";

// JSON encoding escapes the control characters, so the terminal sequences in these tests travel
// inside a valid text frame.
QString out(const QString& data)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("out")},
                                                       {QStringLiteral("data"), data}})
                                 .toJson(QJsonDocument::Compact));
}

class TerminalScreenWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Links are opened through this shared opener, so a click in a test is recorded and
        // launches nothing on the desktop.
        UrlOpener::setShared(&opener);
        base.id = QStringLiteral("studio");
        base.name = QStringLiteral("Studio");
        base.host = QStringLiteral("127.0.0.1");
        base.port = QString::number(server.port());
        ref.baseId = base.id;
        ref.id = QStringLiteral("sh-1");
        ref.title = QStringLiteral("zsh");
    }
    // The opener is a member of the fixture and is destroyed with it, so the shared pointer must
    // not outlive the test.
    void TearDown() override { UrlOpener::setShared(nullptr); }

    // The widget connects once it is shown, so show() has to come before the wait. Returning only
    // when the server holds the socket gives a following sendText() someone to reach.
    std::unique_ptr<TerminalScreenWidget> open()
    {
        auto widget = std::make_unique<TerminalScreenWidget>(new TerminalScreen(base, ref, [] {}));
        themedWindow(widget.get()); // as inside the main window
        widget->resize(640, 360);
        widget->show();
        EXPECT_TRUE(waitUntil([&] { return !server.sockets(kPath).isEmpty(); }));
        return widget;
    }
    // Reads the palette role that a QLabel draws its text with.
    static QColor statusColor(const TerminalScreenWidget& w)
    {
        return w.statusLabel()->palette().color(QPalette::WindowText);
    }

    TempHome home;
    ScopedManualScheduler clock;
    FakeHomeBase server;
    FakeUrlOpener opener;
    HomeBase base;
    TerminalRef ref;
};

} // namespace

TEST_F(TerminalScreenWidgetTest, ShowsTheShellAndItsStatusInBothThemes)
{
    for (const char* theme : {"dos", "pro"}) {
        SCOPED_TRACE(theme);
        // The theme is switched before the widget is built, because the terminal takes its colours
        // then and keeps them through a later switch.
        switchTheme(theme);
        // Without this, the resize frame of the first pass would satisfy the wait for one in the
        // second.
        server.clearLog();
        auto widget = open();
        EXPECT_EQ(widget->windowTitle(), QStringLiteral("zsh"));
        EXPECT_EQ(widget->statusLabel()->text(), QStringLiteral("CONNECTING"));
        EXPECT_EQ(statusColor(*widget),
                  Theme::isPro() ? Theme::secondaryColor(ThemeMode::pro) : Theme::mutedColor(ThemeMode::dos));
        EXPECT_EQ(widget->statusLabel()->font().bold(), true);
        const QColor text = Theme::isPro() ? QColor(Qt::white) : Color::phosphor();
        EXPECT_EQ(widget->terminal().textColor(), text);
        EXPECT_EQ(widget->terminal().backgroundColor(), QColor(Qt::black));

        // The size of the terminal reaches the shell.
        ASSERT_TRUE(waitUntil([&] {
            // Only the presence of the frame is checked, as the number of columns and rows depends
            // on the size of the font's cells.
            for (const FakeFrame& f : server.frames(kPath)) {
                if (f.text().contains(QStringLiteral("\"resize\"")))
                    return true;
            }
            return false;
        }));
        server.sendText(kPath,
                        out(QStringLiteral("\x1b[1;32m~/src\x1b[0m $ ls\r\nREADME.md  \x1b[34msrc\x1b[0m  "
                                           "https://example.test/docs\r\n$ ")));
        // A live shell has no status word, so an empty label also tells that the output has been
        // handled.
        ASSERT_TRUE(waitUntil([&] { return widget->statusLabel()->text().isEmpty(); }));
        EXPECT_EQ(widget->terminal().engine().lineText(0), QStringLiteral("~/src $ ls"));
        // One picture for each theme, such as terminal-dos.png, taken before the exit frame so
        // that it shows a running shell.
        const QString file = artefactFolder() + QStringLiteral("/terminal-") + QLatin1StringView(theme) +
                             QStringLiteral(".png");
        EXPECT_TRUE(widget->grab().save(file)) << file.toStdString();

        server.sendText(kPath, QStringLiteral(R"({"type":"exit"})"));
        ASSERT_TRUE(waitUntil([&] { return widget->statusLabel()->text() == u"ENDED"; }));
        // The warning orange, as dark as reading it on the look's background takes.
        EXPECT_EQ(statusColor(*widget), Theme::warningText(Theme::current()));
        EXPECT_GE(Theme::contrast(statusColor(*widget), Theme::windowBackground()), Theme::kBodyContrast);
    }
}

TEST_F(TerminalScreenWidgetTest, ThemeSwitchRestylesTheStatusButNotTheTerminal)
{
    switchTheme("dos");
    auto widget = open();
    switchTheme("pro");
    EXPECT_EQ(statusColor(*widget), Theme::secondaryColor(ThemeMode::pro));
    // A terminal opened under "pro" would have white text; this one was opened under "dos" and
    // keeps that colour.
    EXPECT_EQ(widget->terminal().textColor(), Color::phosphor());
}

TEST_F(TerminalScreenWidgetTest, LinksOpenWithTheDesktopHandlerOnlyWhenThePolicyAllows)
{
    LinkBrowserSetting::set(LinkBrowser::edge);
    // Edge is both chosen and installed, so a link that followed the browser setting would turn up
    // in browserOpened() below.
    opener.setInstalled(UrlOpener::Browser::edge, true);
    auto widget = open();
    TerminalView& view = widget->terminal();
    server.sendText(kPath, out(QStringLiteral("see https://example.test/a(b). or file:///etc/passwd or "
                                              "tarnvales://pair?x=1\r\n")));
    ASSERT_TRUE(waitUntil([&] { return !view.engine().lineText(0).isEmpty(); }));
    // The full stop that ends the sentence is left out of the link, while the closing bracket
    // stays because its partner is inside the address. Column 6 lies within the address, which
    // starts at column 4; column 2 is still in "see".
    EXPECT_EQ(view.linkAt(0, 6), QStringLiteral("https://example.test/a(b)"));
    EXPECT_EQ(view.linkAt(0, 2), std::nullopt);

    // Ctrl+click on the address: the desktop's handler, not Edge, though Edge is the choice.
    const QPoint at(int(view.cellSize().width() * 10), int(view.cellSize().height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_EQ(opener.opened(), QList<QUrl>{QUrl(QStringLiteral("https://example.test/a(b)"))});
    EXPECT_TRUE(opener.browserOpened().isEmpty());

    // A local file and our own scheme never leave.
    TerminalHost::openLink(QStringLiteral("file:///etc/passwd"));
    TerminalHost::openLink(QStringLiteral("tarnvales://pair?x=1"));
    TerminalHost::openLink(QStringLiteral("not a url"));
    TerminalHost::openLink(QStringLiteral("mailto:a@example.test"));
    // One from the click and one from the mailto address; the file, the app's own scheme and the
    // text that is no URL add nothing.
    EXPECT_EQ(opener.opened().size(), 2);
    EXPECT_EQ(opener.opened().last(), QUrl(QStringLiteral("mailto:a@example.test")));
}

TEST_F(TerminalScreenWidgetTest, TheShellMaySetTheClipboardButNeverReadsIt)
{
    auto widget = open();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("secret on the clipboard"));
    // A query: nothing goes back to the shell.
    const qsizetype before = server.frames(kPath).size();
    // OSC 52 with "?" asks the terminal for the clipboard's content. The sequence sent next sets
    // the clipboard to the base64 of 0xC3 0xBC, the UTF-8 bytes of ü.
    server.sendText(kPath, out(QStringLiteral("\x1b]52;c;?\x07")));
    server.sendText(kPath,
                    out(QStringLiteral("\x1b]52;c;") +
                        QString::fromLatin1(QByteArray("\xc3\xbc").toBase64()) + QStringLiteral("\x07")));
    // Output is handled in order, so once the clipboard has changed, the query before it has been
    // dealt with as well.
    ASSERT_TRUE(waitUntil([&] { return clipboard->text() == QStringLiteral("ü"); }));
    // Looks only at frames recorded since the query was sent.
    for (const FakeFrame& f : server.frames(kPath).mid(before))
        EXPECT_FALSE(f.text().contains(QStringLiteral("secret"))) << f.text().toStdString();

    // Bytes that are not UTF-8 leave the clipboard alone.
    TerminalHost::copyToClipboard(QByteArray("\xff"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("ü"));

    // A paste is the user's own act: cleaned, and bracketed when the shell asked for it.
    server.sendText(kPath, out(QStringLiteral("\x1b[?2004h$ ")));
    // The prompt follows the switch to bracketed paste in the same frame, so seeing it means that
    // the mode is on before the paste below.
    ASSERT_TRUE(waitUntil([&] { return widget->terminal().engine().lineText(0) == u"$"; }));
    clipboard->setText(QStringLiteral("echo hi\x1b[201~\r\n"));
    QTest::keyClick(&widget->terminal(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // The check for an empty log comes first because last() may not be called on an empty list.
    ASSERT_TRUE(waitUntil([&] {
        return !server.frames(kPath).isEmpty() &&
               server.frames(kPath).last().text().contains(QStringLiteral("200~echo hi"));
    }));
    // The ESC in the pasted text is removed, which leaves "[201~" as plain characters that cannot
    // end the paste, and CR LF becomes a single LF. Only the outer pair of markers is real.
    EXPECT_EQ(
        QJsonDocument::fromJson(server.frames(kPath).last().data).object().value(QStringLiteral("data")),
        QStringLiteral("\x1b[200~echo hi[201~\n\x1b[201~"));
}

TEST_F(TerminalScreenWidgetTest, KeysGoToTheShellAndTheViewTakesTheFocusOnceShown)
{
    auto widget = open();
    QTest::keyClicks(&widget->terminal(), QStringLiteral("ls"));
    QTest::keyClick(&widget->terminal(), Qt::Key_Return);
    QTest::keyClick(&widget->terminal(), Qt::Key_C, Qt::ControlModifier);
    // Keys may arrive spread over several frames, so the data of all input frames is joined before
    // comparing. Return is sent as CR and Ctrl+C as the byte 0x03.
    ASSERT_TRUE(waitUntil([&] {
        QString typed;
        for (const FakeFrame& f : server.frames(kPath)) {
            const QJsonObject o = QJsonDocument::fromJson(f.data).object();
            if (o.value(QStringLiteral("type")).toString() == u"in")
                typed += o.value(QStringLiteral("data")).toString();
        }
        return typed == QStringLiteral("ls\r\x03");
    }));

    // A view that joins a shown window only later takes the focus on the check that follows.
    QWidget holder;
    // Declared after its parent, so it is destroyed first and detaches itself; the other way round
    // the parent would delete an object that lives on the stack.
    TerminalView late(Theme::monospacedFont(12), &holder);
    TerminalHost::focusWhenShown(&late);
    // Several checks pass while the holder is hidden. They must neither set the focus nor give up,
    // or showing it below would have no effect.
    clock->advance(300ms);
    EXPECT_FALSE(late.hasFocus());
    holder.show();
    // A widget gets the keyboard focus only in the active window, so showing the holder is not
    // enough.
    QApplication::setActiveWindow(&holder);
    clock->advance(50ms);
    EXPECT_TRUE(late.hasFocus() || QApplication::focusWidget() == &late);
    // One that never shows is given up after 20 checks.
    TerminalView never(Theme::monospacedFont(12));
    TerminalHost::focusWhenShown(&never);
    // Counted while the check for this view is still scheduled. Two seconds are more than 20
    // checks need, and the lower count afterwards shows that the checking has stopped.
    const int before = clock->pendingCount();
    clock->advance(2s);
    EXPECT_LT(clock->pendingCount(), before);
}

// The focus ring lies 2 px wide along the view's edge: the first column and row are drawn inside
// it, never under it.
TEST_F(TerminalScreenWidgetTest, TheFirstColumnIsDrawnInsideTheFocusRing)
{
    auto widget = open();
    TerminalView& view = widget->terminal();
    // W is a wide letter, so its strokes come close to the left edge of the cell, where an overlap
    // with the ring would show first.
    server.sendText(kPath, out(QStringLiteral("WWWW\r\nW\r\n")));
    ASSERT_TRUE(waitUntil([&] { return view.engine().lineText(1).startsWith(u'W'); }));
    QCoreApplication::processEvents();
    const QImage drawn = view.grab().toImage();
    const QColor background = drawn.pixelColor(drawn.width() / 2, drawn.height() - 2);
    constexpr int kRing = 2;
    // Both start beyond the image and shrink to the first pixel that differs from the background.
    int left = drawn.width();
    int top = drawn.height();
    // Covers only the first two columns and rows plus the inset, which is enough to find where the
    // text begins.
    for (int y = 0; y < int(view.cellSize().height() * 2) + TerminalView::kTextInset; ++y) {
        for (int x = 0; x < int(view.cellSize().width() * 2) + TerminalView::kTextInset; ++x) {
            if (drawn.pixelColor(x, y) != background) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    }
    EXPECT_GE(left, kRing) << "the first column's letters start at x=" << left;
    EXPECT_GE(top, kRing) << "the first row's letters start at y=" << top;
    // Guards against a blank picture: with nothing drawn, left would still be the full width and
    // would pass the check against the ring.
    EXPECT_LT(left, TerminalView::kTextInset + int(view.cellSize().width()));
}
