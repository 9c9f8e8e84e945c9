/*
 * Puts the preview pane in a real window and checks what a user sees and clicks there: the prompt,
 * the screenshots sent by a base, the failure sentence and a live web view. Remote pages come from
 * the fake server's /about and /browser replies, while local pages are HTML that the web engine
 * loads from the same server, with longer waits. The app's own timeout runs on a manual clock that
 * a test moves forward by hand. A fake opener, installed for the length of each test, records what
 * would otherwise leave for an outside browser.
 */
#include "panes/PreviewPaneWidget.h"

#include "core/HomeBase.h"
#include "panes/LinkBrowser.h"
#include "panes/PreviewPane.h"
#include "panes/PreviewWeb.h"
#include "panes/RemotePage.h"
#include "panes/RemotePageWidget.h"
#include "platform/KeyValueStore.h"
#include "platform/WebView.h"
#include "support/FakeHomeBase.h"
#include "support/FakeUrlOpener.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/ThemeSwitch.h"
#include "support/Wait.h"
#include "support/ArtefactFolder.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QDesktopServices>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Draws a page in memory and packs it as a Base64 PNG in the JSON that both /browser calls return.
// The image is 780 pixels wide for a page width w of 390, so it has two pixels per page unit, and
// tap positions count in the 390, not the 780.
QByteArray screenshotReply()
{
    QImage image(780, 1100, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 245));
    QPainter painter(&image);
    painter.fillRect(0, 0, 780, 120, QColor(30, 60, 120));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 780, 120), Qt::AlignCenter, QStringLiteral("Dev server"));
    // Painting is finished before the image is encoded.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QJsonDocument(QJsonObject{{"image", QString::fromLatin1(png.toBase64())},
                                     {"w", 390},
                                     {"title", "Dev server"},
                                     {"url", "http://localhost:4321/"}})
        .toJson(QJsonDocument::Compact);
}

// The panes are locals of the test bodies, so they are destroyed before TearDown takes the opener
// away and before the server goes.
class PreviewPaneWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shared pointer refers to a member of this fixture. TearDown has to reset it, or it
        // would dangle once the test object is gone.
        UrlOpener::setShared(&opener);
        PreviewPane::clearBrowserCache();
        remote.id = QStringLiteral("studio");
        remote.name = QStringLiteral("Studio");
        remote.host = QStringLiteral("127.0.0.1");
        remote.port = QString::number(server.port());
        mac = remote;
        mac.id = QStringLiteral("mac");
        // Unlike in the tests without a widget, this base gets a name of its own, because the
        // failure sentence for a local page quotes it.
        mac.name = QStringLiteral("This computer");
    }
    void TearDown() override
    {
        UrlOpener::setShared(nullptr);
        PreviewPane::clearBrowserCache();
    }

    // The window is themed and sized before it is shown, so its first layout already has the final
    // look and width. It has to be shown, since isVisible is false for children of a hidden
    // window.
    std::unique_ptr<PreviewPaneWidget> open(const QString& address, const HomeBase& base)
    {
        auto widget = std::make_unique<PreviewPaneWidget>(new PreviewPane(address, base));
        themedWindow(widget.get()); // as inside the main window
        widget->resize(420, 640);
        widget->show();
        return widget;
    }
    // Writes a picture of the widget for people to look at. Nothing compares the pixels; the check
    // is that the file could be written. Names need the theme in them, or the second round would
    // overwrite the first.
    void save(QWidget& widget, const QString& name)
    {
        const QString file = artefactFolder() + u'/' + name + QStringLiteral(".png");
        EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
    }

    TempHome home;
    ScopedManualScheduler clock;
    FakeHomeBase server;
    FakeUrlOpener opener;
    HomeBase remote;
    HomeBase mac;
};

} // namespace

// One sequence runs once per theme: prompt, held question, screenshot, failed load. What the first
// round leaves behind has to be reset for the second.
TEST_F(PreviewPaneWidgetTest, PromptCheckingAndRemotePageInBothThemes)
{
    server.reply("GET", "/browser/view", FakeReply::ok(screenshotReply()));
    for (const char* theme : {"dos", "pro"}) {
        SCOPED_TRACE(theme);
        switchTheme(theme);
        // The first round ends with a remembered yes for studio. If it stayed, the second pane
        // would go straight to the remote page and the wait for the /about request would run out.
        PreviewPane::clearBrowserCache();
        server.clearLog();

        // No address: the prompt.
        auto empty = open(QString(), mac);
        EXPECT_TRUE(empty->promptLabel()->isVisible());
        EXPECT_EQ(empty->promptLabel()->text(), QStringLiteral("Type the page address above."));
        EXPECT_EQ(empty->addressField()->placeholderText(), QStringLiteral("http://host:4321"));
        EXPECT_EQ(empty->reloadButton()->accessibleName(), QStringLiteral("Reload preview"));
        EXPECT_EQ(empty->closeButton()->accessibleName(), QStringLiteral("Close preview"));
        // The expected colour follows the theme that was switched on above, so each round checks a
        // different one.
        EXPECT_EQ(empty->addressField()->palette().color(QPalette::Text),
                  Theme::isPro() ? Theme::foreground(ThemeMode::pro) : Color::phosphor());
        save(*empty, QStringLiteral("preview-empty-") + QLatin1StringView(theme));

        // A remote base with a browser: a spinner while it is asked, then its screenshot.
        bool answered = false;
        FakeHomeBase::Responder held;
        // The handler keeps the responder and does not answer, so the request stays open and the
        // checking state can be looked at for as long as needed.
        server.handle("GET", "/about", [&](const FakeRequest&, FakeHomeBase::Responder respond) {
            held = std::move(respond);
            answered = true;
        });
        auto pane = open(QStringLiteral("localhost:4321"), remote);
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        EXPECT_EQ(pane->pane().page(), PreviewPane::Page::checking);
        EXPECT_FALSE(pane->promptLabel()->isVisible());
        // Answers the held request. The pane learns that the base has a browser, creates its
        // remote page and asks for a screenshot.
        held(FakeReply::ok(
            R"({"name":"Studio","features":{"mission":true,"grok":false,"usage":true,"browser":true},"models":[]})"));
        // remotePage() is null until the answer has been handled, so the pointer is tested before
        // the page behind it.
        ASSERT_TRUE(waitUntil([&] { return pane->remotePage() && pane->remotePage()->page().showsImage(); }));
        RemotePageWidget* page = pane->remotePage();
        EXPECT_EQ(page->captionLabel()->text(), QStringLiteral("Dev server · http://localhost:4321/"));
        EXPECT_EQ(page->fitButton()->accessibleName(), QStringLiteral("Fit to window (on)"));
        EXPECT_TRUE(page->keyboardButton()->isHidden());
        page->textField()->setText(QString());
        // Keys are sent as a user would type them. The button for typing without Enter stays
        // hidden until the field has text.
        QTest::keyClicks(page->textField(), QStringLiteral("hi"));
        EXPECT_FALSE(page->keyboardButton()->isHidden());
        EXPECT_EQ(page->keyboardButton()->accessibleName(), QStringLiteral("Type without Enter"));
        // Lets the layout make room for the button that has just appeared, so the picture shows
        // the settled state.
        QCoreApplication::processEvents();
        save(*pane, QStringLiteral("preview-remote-") + QLatin1StringView(theme));

        // A failed load: the sentence over the page, the screenshot kept underneath.
        server.reply("GET", "/browser/view",
                     FakeReply::withStatus(502, R"({"error":"The browser is busy."})"));
        QTest::mouseClick(pane->reloadButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return pane->failureLabel()->isVisible(); }));
        // The sentence is put together from the base's name, a fixed middle part and the error
        // text in the reply body.
        EXPECT_EQ(pane->failureLabel()->text(),
                  QStringLiteral("Studio couldn't load the page. The browser is busy."));
        save(*pane, QStringLiteral("preview-failed-") + QLatin1StringView(theme));
        // The next round begins with a load that succeeds, so the good reply is put back.
        server.reply("GET", "/browser/view", FakeReply::ok(screenshotReply()));
    }
}

// Follows clicks and keys from the widget to the body the server receives. Each step waits until
// isActing is false, because input during a running action is dropped.
TEST_F(PreviewPaneWidgetTest, ClicksOnTheScreenshotAndTheBarDriveTheRemotePage)
{
    server.reply(
        "GET", "/about",
        FakeReply::ok(
            R"({"name":"Studio","features":{"mission":true,"grok":false,"usage":true,"browser":true},"models":[]})"));
    server.reply("GET", "/browser/view", FakeReply::ok(screenshotReply()));
    server.reply("POST", "/browser/act", FakeReply::ok(screenshotReply()));
    auto pane = open(QStringLiteral("localhost:4321"), remote);
    ASSERT_TRUE(waitUntil([&] { return pane->remotePage() && pane->remotePage()->page().showsImage(); }));
    RemotePageWidget* page = pane->remotePage();
    QWidget* shot = page->screenshot();
    // Page units per widget pixel. With the screenshot shown 420 pixels wide this is 390 / 420,
    // about 0.929, so a click at (100, 50) is sent as about (92.9, 46.4). The width is read from
    // the widget because the layout sets it.
    const qreal scale = 390.0 / shot->width();
    QTest::mouseClick(shot, Qt::LeftButton, {}, QPoint(100, 50));
    // Asserted, not just expected, since first() below needs a request to be there.
    ASSERT_TRUE(waitUntil([&] { return server.requests("/browser/act").size() == 1; }));
    const QJsonObject tap = QJsonDocument::fromJson(server.requests("/browser/act").first().body).object();
    EXPECT_EQ(tap.value("kind"), QStringLiteral("tap"));
    EXPECT_NEAR(tap.value("x").toDouble(), 100 * scale, 0.001);
    EXPECT_NEAR(tap.value("y").toDouble(), 50 * scale, 0.001);
    ASSERT_TRUE(waitUntil([&] { return !page->page().isActing(); }));

    QTest::keyClicks(page->textField(), QStringLiteral("query"));
    QTest::keyClick(page->textField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return server.requests("/browser/act").size() == 2; }));
    // Whole objects are compared, so an extra key in the body fails the test too.
    EXPECT_EQ(QJsonDocument::fromJson(server.requests("/browser/act").last().body).object(),
              (QJsonObject{{"kind", "type"}, {"text", "query"}, {"enter", true}}));
    // Sending empties the field, ready for the next text.
    EXPECT_EQ(page->textField()->text(), QString());
    ASSERT_TRUE(waitUntil([&] { return !page->page().isActing(); }));

    // Desktop size: asks for 1024, and scrolls both ways.
    const qsizetype views = server.requests("/browser/view").size();
    QTest::mouseClick(page->fitButton(), Qt::LeftButton);
    EXPECT_EQ(page->fitButton()->accessibleName(), QStringLiteral("Desktop size (on)"));
    // Compared with the count from before the click, as earlier loads are in the log as well.
    ASSERT_TRUE(waitUntil([&] { return server.requests("/browser/view").size() == views + 1; }));
    // The ampersands on both sides pin the whole value, so w=10240 would not match, and show that
    // another parameter follows.
    EXPECT_TRUE(server.requests("/browser/view").last().query->contains("&w=1024&"));

    // Close is the caller's business.
    QSignalSpy closed(&pane->pane(), &PreviewPane::closeRequested);
    QTest::mouseClick(pane->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
}

// One web view goes through a load, a reload, a new window request, a 404, a stall and a refused
// connection. Each step starts from the state the previous one left, so their order matters.
TEST_F(PreviewPaneWidgetTest, LoadsALoopbackPageInTheWebView)
{
    // Of the three links the last is the one clicked below; its target asks for a new window.
    server.reply("GET", "/",
                 FakeReply::ok(R"(<html><head><title>Local dev</title></head><body>
        <a id="same" href="/two">same host</a>
        <a id="away" href="http://localhost:9/elsewhere">another host</a>
        <a id="popup" href="/three" target="_blank">new window</a></body></html>)",
                               "text/html"));
    server.reply("GET", "/two", FakeReply::ok("<html><title>Two</title></html>", "text/html"));
    server.reply("GET", "/three", FakeReply::ok("<html><title>Three</title></html>", "text/html"));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.port());
    auto pane = open(address, mac);
    // This base is not asked anything, so the local page exists right after opening. It would be
    // null if the engine could not start.
    ASSERT_TRUE(pane->localPage());
    WebView& web = pane->localPage()->web();
    // The title can arrive before the load has ended, so both are awaited.
    ASSERT_TRUE(waitUntil([&] { return web.title() == u"Local dev" && !pane->pane().isLoading(); }, 20'000));
    EXPECT_FALSE(pane->failureLabel()->isVisible());

    // Reload from the pane's counter goes to the server again, past any cache.
    const qsizetype loads = server.requests("/").size();
    // Attached after the first load, so a count of 1 stands for the reload alone.
    QSignalSpy finished(&web, &WebView::loadFinished);
    pane->pane().setReloadTick(1);
    ASSERT_TRUE(
        waitUntil([&] { return server.requests("/").size() == loads + 1 && finished.count() == 1; }, 20'000));

    // A page asking for a new window: none opens, the page loads in the pane.
    QSignalSpy windows(&web, &WebView::newWindowRequested);
    QVariant corner;
    // The script's result arrives later through the callback, and corner stays invalid until then.
    // The point lies 2 pixels inside the link's top left corner, so the click does not land on its
    // edge.
    web.page()->runJavaScript(
        QStringLiteral("(() => { const r = document.getElementById('popup')"
                       ".getBoundingClientRect(); return [r.left + 2, r.top + 2]; })()"),
        [&](const QVariant& v) { corner = v; });
    ASSERT_TRUE(waitUntil([&] { return corner.isValid(); }, 20'000));
    const QVariantList xy = corner.toList();
    ASSERT_EQ(xy.size(), 2);
    // The web engine takes input through an inner widget, which is the view's focus proxy. Clicks
    // sent to the outer view would not reach the page.
    QWidget* surface = web.findChild<QWebEngineView*>()->focusProxy();
    ASSERT_TRUE(surface);
    // The page takes clicks as the user's own only in the active window.
    QApplication::setActiveWindow(pane.get());
    surface->setFocus();
    // The engine takes a click as the user's only once the page is composited, which a loaded
    // machine may delay: click until the page reacts.
    bool loaded = false;
    // Up to 40 clicks with a wait of 500 ms after each, so about 20 seconds at most. The title of
    // the link's target ends the loop early.
    for (int attempt = 0; attempt < 40 && !loaded; ++attempt) {
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(xy[0].toInt(), xy[1].toInt()));
        loaded = waitUntil([&] { return web.title() == u"Three"; }, 500);
    }
    ASSERT_TRUE(loaded);
    // At least one and not exactly one, since several clicks may get through before the title
    // changes.
    EXPECT_GE(windows.count(), 1);
    // The request for a new window was not passed on to an outside browser either.
    EXPECT_TRUE(opener.opened().isEmpty());

    // An error page of the server is still a page: no failure sentence.
    server.reply("GET", "/missing",
                 FakeReply{404,
                           {{"Content-Type", "text/html"}},
                           "<html><title>Nope</title></html>",
                           0,
                           FakeReply::Fault::none});
    // The new address differs from the field, so it counts as an address from outside and loads at
    // once.
    pane->pane().setAddress(address + QStringLiteral("/missing"));
    ASSERT_TRUE(waitUntil([&] { return web.title() == u"Nope" && !pane->pane().isLoading(); }, 20'000));
    EXPECT_FALSE(pane->failureLabel()->isVisible());

    // A page that never answers is given up after 60 seconds, timed by the app itself.
    server.reply("GET", "/slow", FakeReply::failing(FakeReply::Fault::stall));
    pane->pane().setAddress(address + QStringLiteral("/slow"));
    // The clock may move only once the load is under way. Time advanced before the timeout was
    // started would not count towards it.
    ASSERT_TRUE(
        waitUntil([&] { return !server.requests("/slow").isEmpty() && pane->pane().isLoading(); }, 20'000));
    // Stops one millisecond short of the limit, where nothing may show yet. The single millisecond
    // after it has to bring the failure, which pins the limit exactly.
    clock->advance(std::chrono::milliseconds(PreviewWeb::kLoadTimeoutMs - 1));
    // Gives a timeout that fired too early the chance to show its label before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->failureLabel()->isVisible());
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return pane->failureLabel()->isVisible(); }));
    EXPECT_FALSE(pane->pane().isLoading());

    // A page that cannot be reached: the sentence with the base's name.
    pane->pane().setAddress(QStringLiteral("127.0.0.1:%1").arg(FakeHomeBase::refusingPort()));
    // The new address has cleared the failure of the slow page, so the label awaited here belongs
    // to the refused connection. The extra output tells a load that hangs from one that failed
    // without showing it.
    ASSERT_TRUE(waitUntil([&] { return pane->failureLabel()->isVisible(); }, 20'000))
        << web.url().toString().toStdString() << " loading " << pane->pane().isLoading() << " failed "
        << pane->pane().failed().value_or(QStringLiteral("-")).toStdString();
    // "This computer" is the name the fixture gives to mac.
    EXPECT_EQ(pane->failureLabel()->text(),
              QStringLiteral("Can't reach the page. Is the dev server running on This computer?"));
    EXPECT_FALSE(pane->pane().isLoading());
}

// Catches what the engine would hand to the desktop's handler for a scheme it does not render.
class DesktopHandlerSpy : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // Called by its name as a string from QDesktopServices, so it has to stay a slot and keep the
    // name "open".
    void open(const QUrl& url) { opened.append(url); }
};

// A page's link to a scheme the engine does not render (our own, a mail address, anything a
// program registered) never reaches the desktop from inside the page.
TEST_F(PreviewPaneWidgetTest, APageNeverHandsOtherSchemesToTheDesktop)
{
    // Declared before the pane, so it outlives the page that could still hand something over.
    DesktopHandlerSpy spy;
    const QStringList schemes{QStringLiteral("tarnvales"), QStringLiteral("mailto"), QStringLiteral("steam")};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &spy, "open");
    // Each link writes its own id into the title when clicked. That proves the click arrived;
    // without it the test would also pass if no click ever reached the page.
    server.reply("GET", "/",
                 FakeReply::ok(R"(<html><head><title>Links</title></head><body>
        <a id="own" href="tarnvales://new" onclick="document.title='own'">ours</a>
        <a id="mail" href="mailto:a@b.test" onclick="document.title='mail'">mail</a>
        <a id="other" href="steam://run/1" onclick="document.title='other'">other</a></body></html>)",
                               "text/html"));
    auto pane = open(QStringLiteral("127.0.0.1:%1").arg(server.port()), mac);
    ASSERT_TRUE(pane->localPage());
    WebView& web = pane->localPage()->web();
    ASSERT_TRUE(waitUntil([&] { return web.title() == u"Links" && !pane->pane().isLoading(); }, 20'000));
    QWidget* surface = web.findChild<QWebEngineView*>()->focusProxy();
    ASSERT_TRUE(surface);
    QApplication::setActiveWindow(pane.get());
    surface->setFocus();
    for (const QString& id : {QStringLiteral("own"), QStringLiteral("mail"), QStringLiteral("other")}) {
        // Fresh for every link, so the wait below cannot be met by the position of the link
        // before.
        QVariant corner;
        web.page()->runJavaScript(
            QStringLiteral("(() => { const r = document.getElementById('%1')"
                           ".getBoundingClientRect(); return [r.left + 2, r.top + 2]; })()")
                .arg(id),
            [&](const QVariant& v) { corner = v; });
        ASSERT_TRUE(waitUntil([&] { return corner.isValid(); }, 20'000));
        const QVariantList xy = corner.toList();
        ASSERT_EQ(xy.size(), 2);
        // Clicked until the page takes the click as the user's (its title says so).
        bool clicked = false;
        // Repeated for the same reason as with the new window: early clicks may not count as the
        // user's.
        for (int attempt = 0; attempt < 40 && !clicked; ++attempt) {
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(xy[0].toInt(), xy[1].toInt()));
            clicked = waitUntil([&] { return web.title() == id; }, 500);
        }
        ASSERT_TRUE(clicked) << id.toStdString();
    }
    // What the engine would hand on arrives a moment after the click.
    waitUntil([&] { return !spy.opened.isEmpty(); }, 1500);
    // The text after << is evaluated only when the check fails, so first() is not called on an
    // empty list.
    EXPECT_TRUE(spy.opened.isEmpty()) << spy.opened.first().toString().toStdString();
    EXPECT_TRUE(opener.opened().isEmpty());
    // The clicks did not lead the page away from where it was either.
    EXPECT_EQ(web.url().path(), QStringLiteral("/"));
    // Handlers count for the whole process, so they are taken off before the spy is destroyed and
    // before another test runs.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

// As root the engine would end the whole app rather than start with its sandbox: the pane says why
// no page shows instead of making a web view.
TEST_F(PreviewPaneWidgetTest, AsRootWithTheSandboxOnNoWebViewIsMade)
{
    // The refusal to start concerns root alone, so there is nothing to see as another user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only as root";
    const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // The variable turns the sandbox off. It has to be gone while canStart is asked and while the
    // pane is built, as both happen under the condition this test is about.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const bool canStart = WebView::canStart();
    std::unique_ptr<PreviewPaneWidget> pane;
    if (!canStart)
        pane = open(QStringLiteral("127.0.0.1:%1").arg(server.port()), mac);
    // Put back before the skip below, because GTEST_SKIP returns from the test and later tests
    // would run with the changed environment.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
    if (canStart)
        GTEST_SKIP() << "the engine's sandbox is turned off on the command line";
    // The pane exists here, since the case in which it was not opened has just been skipped.
    EXPECT_FALSE(pane->localPage());
    EXPECT_TRUE(pane->failureLabel()->isVisible());
    EXPECT_EQ(pane->failureLabel()->text(), WebView::cannotStartDescription());
    EXPECT_FALSE(pane->promptLabel()->isVisible());
    // Still nothing once the user goes to another page.
    pane->addressField()->setText(QStringLiteral("localhost:3000"));
    // setText does not emit textEdited, so both signals are sent by hand to take the same path as
    // typing and pressing Return.
    Q_EMIT pane->addressField()->textEdited(pane->addressField()->text());
    Q_EMIT pane->addressField()->returnPressed();
    EXPECT_FALSE(pane->localPage());
    EXPECT_TRUE(pane->failureLabel()->isVisible());
    // The address is still taken over although no page can be shown for it.
    EXPECT_EQ(pane->pane().address(), QStringLiteral("localhost:3000"));
}

// Needs no fixture: decide and failureSentence are static and work from their arguments alone.
TEST(PreviewWeb, OnlyLinkClicksToAnotherHostLeaveForEdgeAndOnlyWhenEdgeIsChosen)
{
    const QUrl shown(QStringLiteral("http://localhost:3000/a"));
    // The third row is the one that leaves the app: a click, Edge chosen and a different host. The
    // others each break a condition. Another port on localhost is still the same host, a load
    // without a click stays, and so do the other two browser settings. A mail address and an empty
    // target are allowed as well.
    struct Case
    {
        QString target;
        bool click;
        LinkBrowser browser;
        PreviewWeb::Decision expected;
    } cases[] = {
        {"http://localhost:3000/b", true, LinkBrowser::edge, PreviewWeb::Decision::allow},
        {"http://localhost:4000/b", true, LinkBrowser::edge, PreviewWeb::Decision::allow},
        {"https://docs.test/b", true, LinkBrowser::edge, PreviewWeb::Decision::openInEdge},
        {"https://docs.test/b", false, LinkBrowser::edge, PreviewWeb::Decision::allow},
        {"https://docs.test/b", true, LinkBrowser::ask, PreviewWeb::Decision::allow},
        {"https://docs.test/b", true, LinkBrowser::app, PreviewWeb::Decision::allow},
        {"mailto:a@docs.test", true, LinkBrowser::edge, PreviewWeb::Decision::allow},
        {"", true, LinkBrowser::edge, PreviewWeb::Decision::allow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewWeb::decide(QUrl(c.target), c.click, shown, c.browser), c.expected)
            << c.target.toStdString();
    // Without a base name the sentence says "the home base" instead.
    EXPECT_EQ(PreviewWeb::failureSentence(std::nullopt),
              QStringLiteral("Can't reach the page. Is the dev server running on the home base?"));
}

#include "PreviewPaneWidgetTest.moc"
