/*
 * Checks the object behind a page that a base renders: it fetches screenshots from /browser/view,
 * posts taps, text and back to /browser/act, and turns the replies into an image, a caption or a
 * failure. A load starts once setViewport gives the page a size. The fixture copies the page's
 * loading and failure signals into two fields, and the waits read those. A new load takes the
 * place of a running one, while actions go one at a time and input in between is dropped.
 */
#include "panes/RemotePage.h"

#include "core/HomeBase.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// A screenshot of width x height pixels in Base64.
QString screenshot(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

QByteArray reply(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Pages made by one test share the two fields at the bottom, so with two pages alive they hold
// whatever was signalled last by either.
class RemotePageTest : public ::testing::Test
{
protected:
    // Also called in the middle of a test to bring the good reply back, so it has to stay fit to
    // run more than once on the same fixture.
    void SetUp() override
    {
        base.id = QStringLiteral("studio");
        base.name = QStringLiteral("Studio");
        base.host = QStringLiteral("127.0.0.1");
        base.port = QString::number(server.port());
        base.token = QStringLiteral("tok");
        // The width of 1024 has nothing to do with the 40 pixels of the image, so a test can tell
        // which of the two the page took over.
        server.reply("GET", "/browser/view",
                     FakeReply::ok(reply({{"image", screenshot(40, 30)},
                                          {"w", 1024},
                                          {"title", "Home"},
                                          {"url", "http://localhost:3000/"}})));
    }

    // Both connections use the page itself as context and end with it. The lambdas write to the
    // fixture, which outlives the pages a test creates.
    std::unique_ptr<RemotePage> page(const QString& address = QStringLiteral("http://localhost:3000/"))
    {
        auto p = std::make_unique<RemotePage>(base, QUrl(address), 0);
        QObject::connect(p.get(), &RemotePage::loadingSet, p.get(), [this](bool on) { loading = on; });
        QObject::connect(p.get(), &RemotePage::failedSet, p.get(),
                         [this](const std::optional<QString>& f) { failed = f; });
        return p;
    }
    // Gives an empty query when nothing was asked, so a check fails with a clear difference where
    // last() would hit an empty list.
    QUrlQuery lastViewQuery() const
    {
        const QList<FakeRequest> views = server.requests("/browser/view");
        return views.isEmpty() ? QUrlQuery()
                               : QUrlQuery(QString::fromLatin1(views.last().query.value_or(QByteArray())));
    }
    QJsonObject lastAction() const
    {
        const QList<FakeRequest> acts = server.requests("/browser/act");
        return acts.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(acts.last().body).object();
    }
    // An image is required as well, because loading also ends when a load fails. It suits a page's
    // first load; after that the old image would satisfy this half at once.
    bool loaded(const RemotePage& p)
    {
        return waitUntil([&] { return !loading && p.showsImage(); });
    }

    TempHome home;
    FakeHomeBase server;
    HomeBase base;
    bool loading = false;
    std::optional<QString> failed;
};

} // namespace

TEST_F(RemotePageTest, AsksForThePaneSizeOrTheDesktopWidthAndShowsTheScreenshot)
{
    auto p = page(QStringLiteral("http://localhost:3000/a b?x=1&y=2#top"));
    EXPECT_TRUE(p->fit()); // the default
    p->setViewport(390, 700);
    // Already on before setViewport returns. The waits rely on this, as they would otherwise pass
    // before the load had begun.
    EXPECT_TRUE(loading);
    ASSERT_TRUE(loaded(*p));
    const FakeRequest request = server.requests("/browser/view").last();
    EXPECT_EQ(request.header("Authorization"), "Bearer tok");
    // Query values keep "&", "=", "#" and "+" to themselves.
    EXPECT_TRUE(
        request.query->startsWith("url=http%3A%2F%2Flocalhost%3A3000%2Fa%2520b%3Fx%3D1%26y%3D2%23top&w="))
        << request.query->toStdString();
    EXPECT_EQ(lastViewQuery().queryItemValue(QStringLiteral("w")), QStringLiteral("390"));
    // The height sent is 44 less than the 700 given, and it does not go below 300: the 250 further
    // down would make 206, so 300 is sent.
    EXPECT_EQ(lastViewQuery().queryItemValue(QStringLiteral("h")), QStringLiteral("656"));
    // Comes from the reply's w, not from the 390 asked for.
    EXPECT_EQ(p->pageWidth(), 1024);
    EXPECT_EQ(p->caption(), QStringLiteral("Home · http://localhost:3000/"));
    EXPECT_FALSE(failed.has_value());

    // A low pane still asks for 300; a change of height alone does not reload.
    auto low = page();
    low->setViewport(300.7, 250);
    ASSERT_TRUE(loaded(*low));
    EXPECT_EQ(lastViewQuery().queryItemValue(QStringLiteral("w")), QStringLiteral("300"));
    EXPECT_EQ(lastViewQuery().queryItemValue(QStringLiteral("h")), QStringLiteral("300"));
    const qsizetype views = server.requests("/browser/view").size();
    // 300.7 and 300.2 both count as 300, so the width is unchanged and the new height starts no
    // load.
    low->setViewport(300.2, 900);
    EXPECT_EQ(server.requests("/browser/view").size(), views);
    // The more telling of the two checks, since a request that had just been started might not
    // have reached the server yet.
    EXPECT_FALSE(loading);

    // Desktop size asks for 1024 whatever the width, reloads, and is kept for every page.
    low->setFit(false);
    EXPECT_TRUE(loading);
    ASSERT_TRUE(waitUntil([&] { return !loading; }));
    EXPECT_EQ(lastViewQuery().queryItemValue(QStringLiteral("w")), QStringLiteral("1024"));
    EXPECT_EQ(KeyValueStore::standard().boolean(RemotePage::fitKey()), false);
    // At desktop size the page is shown at least 1024 wide: a pane of 500 gets 1024, one of 2000
    // keeps 2000.
    EXPECT_EQ(low->shownWidth(500), 1024);
    EXPECT_EQ(low->shownWidth(2000), 2000);
    low->setViewport(310, 900);
    // The change of fit made the first extra request and the new width the second. A width change
    // reloads even at desktop size, where w stays 1024.
    ASSERT_TRUE(waitUntil([&] { return server.requests("/browser/view").size() == views + 2; }));
    // A new page reads the choice from the store. Creating it sends nothing, so the counts below
    // still fit.
    EXPECT_FALSE(page()->fit());

    // A new reload counter or address reloads.
    low->setReloadTick(1);
    ASSERT_TRUE(waitUntil([&] { return server.requests("/browser/view").size() == views + 3; }));
    low->setUrl(QUrl(QStringLiteral("http://localhost:3000/b")));
    ASSERT_TRUE(waitUntil([&] { return server.requests("/browser/view").size() == views + 4; }));
    EXPECT_EQ(lastViewQuery().queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
              QStringLiteral("http://localhost:3000/b"));
}

// The page is 1024 units wide and shown at 512, so positions double on their way to the server.
TEST_F(RemotePageTest, TapsAreScaledToThePageAndActionsGoOneAtATime)
{
    auto p = page();
    p->setViewport(512, 700);
    ASSERT_TRUE(loaded(*p));
    // Carries no w, so the page width becomes half of the 20 image pixels, which is 10.
    server.reply("POST", "/browser/act",
                 FakeReply::ok(reply(
                     {{"image", screenshot(20, 10)}, {"title", ""}, {"url", "http://localhost:3000/next"}})));
    QSignalSpy acting(p.get(), &RemotePage::actingChanged);
    // The last argument is the width the screenshot is shown at: 100 * 1024 / 512 gives 200, and
    // 40 becomes 80 by the same factor.
    p->tap(100, 40, 512);
    EXPECT_TRUE(p->isActing());
    // While an action runs, clicks send nothing and typed text is lost.
    p->tap(1, 1, 512);
    p->setTyped(QStringLiteral("lost"));
    p->send(true);
    EXPECT_EQ(p->typed(), QString());
    ASSERT_TRUE(waitUntil([&] { return !p->isActing(); }));
    ASSERT_EQ(server.requests("/browser/act").size(), 1);
    const FakeRequest act = server.requests("/browser/act").first();
    EXPECT_EQ(act.header("Content-Type"), "application/json");
    EXPECT_EQ(act.header("Authorization"), "Bearer tok");
    EXPECT_EQ(lastAction(), (QJsonObject{{"kind", "tap"}, {"x", 200}, {"y", 80}}));
    // Once on and once off. The tap and the text dropped in between caused no change of their own.
    EXPECT_EQ(acting.count(), 2);
    // A reply without a width takes half the screenshot's; an empty title leaves the address alone.
    EXPECT_EQ(p->pageWidth(), 10);
    EXPECT_EQ(p->caption(), QStringLiteral("http://localhost:3000/next"));

    // Return in an empty field presses Enter; without Enter an empty field sends nothing.
    p->send(false);
    // Can be checked at once, because acting switches on as soon as something is sent.
    EXPECT_FALSE(p->isActing());
    p->send(true);
    ASSERT_TRUE(waitUntil([&] { return !p->isActing(); }));
    EXPECT_EQ(lastAction(), (QJsonObject{{"kind", "type"}, {"text", ""}, {"enter", true}}));
    p->setTyped(QStringLiteral("hello"));
    p->send(false);
    EXPECT_EQ(p->typed(), QString());
    ASSERT_TRUE(waitUntil([&] { return !p->isActing(); }));
    EXPECT_EQ(lastAction(), (QJsonObject{{"kind", "type"}, {"text", "hello"}, {"enter", false}}));
    p->goBack();
    ASSERT_TRUE(waitUntil([&] { return !p->isActing(); }));
    EXPECT_EQ(lastAction(), (QJsonObject{{"kind", "back"}}));
}

// Each broken answer is given to a load and to an action. A failed load reports through the
// failure signal, a failed action in the caption, and neither touches the image.
TEST_F(RemotePageTest, LoadFailuresGoOverThePaneAndActionFailuresIntoTheCaption)
{
    // An error text in the reply is quoted in both places. Without one, the overlay has nothing
    // after its fixed part and the caption falls back to a general sentence. A dropped connection
    // has its own wording in each.
    struct Case
    {
        const char* name;
        FakeReply answer;
        QString overlay;
        QString caption;
    } cases[] = {
        {"error sentence", FakeReply::withStatus(500, reply({{"error", "Chrome crashed."}})),
         QStringLiteral("Studio couldn't load the page. Chrome crashed."), QStringLiteral("Chrome crashed.")},
        {"no image", FakeReply::ok(reply({{"title", "x"}})),
         QStringLiteral("Studio couldn't load the page. "), QStringLiteral("Studio didn't take that.")},
        {"not an image", FakeReply::ok(reply({{"image", "aGVsbG8="}})),
         QStringLiteral("Studio couldn't load the page. "), QStringLiteral("Studio didn't take that.")},
        {"undecodable", FakeReply::ok("{oops"), QStringLiteral("Studio couldn't load the page. "),
         QStringLiteral("Studio didn't take that.")},
        {"transport", FakeReply::failing(FakeReply::Fault::drop),
         QStringLiteral("Can't reach Studio. Is its home base running?"),
         QStringLiteral("Can't reach Studio.")},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = page();
        p->setViewport(400, 600);
        ASSERT_TRUE(loaded(*p));
        // Taken after a good load and before the answers are swapped, so there is a screenshot
        // that could be lost.
        const QImage before = p->image();
        server.reply("GET", "/browser/view", c.answer);
        server.reply("POST", "/browser/act", c.answer);
        p->setReloadTick(1);
        ASSERT_TRUE(waitUntil([&] { return !loading; }));
        EXPECT_EQ(failed, c.overlay);
        EXPECT_EQ(p->image(), before); // the last screenshot stays
        // The simplest action: it needs no position and no text.
        p->goBack();
        ASSERT_TRUE(waitUntil([&] { return !p->isActing(); }));
        EXPECT_EQ(p->caption(), c.caption);
        EXPECT_EQ(p->image(), before);
        // Puts the good view reply back, which the first load of the next round depends on.
        SetUp();
    }
}

TEST_F(RemotePageTest, AWidthOfZeroHidesTheScreenshotAndNoAddressReachesNoOne)
{
    server.reply("GET", "/browser/view", FakeReply::ok(reply({{"image", screenshot(40, 30)}, {"w", 0}})));
    auto p = page();
    p->setViewport(400, 600);
    // loaded() would not do here, because it waits for showsImage, which stays false at this
    // width.
    ASSERT_TRUE(waitUntil([&] { return !loading; }));
    EXPECT_FALSE(p->image().isNull());
    EXPECT_FALSE(p->showsImage());
    // A width of 0 is not treated like an absent one, which would take half the image's width. The
    // image is kept but not shown, and that is no failure.
    EXPECT_FALSE(failed.has_value());

    base.host.clear();
    auto nowhere = page();
    nowhere->setViewport(400, 600);
    // Known without asking anyone, so there is no wait. The sentence is shorter than the one for a
    // connection that broke.
    EXPECT_EQ(failed, QStringLiteral("Can't reach Studio."));
    EXPECT_FALSE(loading);
    const qsizetype acts = server.requests("/browser/act").size();
    // An action is not started either, and the page does not get stuck in the acting state.
    nowhere->goBack();
    EXPECT_FALSE(nowhere->isActing());
    EXPECT_EQ(server.requests("/browser/act").size(), acts);
}

TEST_F(RemotePageTest, ANewLoadReplacesARunningOne)
{
    server.reply("GET", "/browser/view", FakeReply::failing(FakeReply::Fault::stall));
    auto p = page();
    p->setViewport(400, 600);
    // The first request has to reach the server before the answer is swapped, or it might get the
    // good reply and there would be no running load to replace.
    ASSERT_TRUE(waitUntil([&] { return server.requests("/browser/view").size() == 1; }));
    server.reply("GET", "/browser/view", FakeReply::ok(reply({{"image", screenshot(40, 30)}, {"w", 800}})));
    // A new width starts the second load while the first still hangs. The first never gets an
    // answer, so an image can come from the second alone.
    p->setViewport(500, 600);
    ASSERT_TRUE(loaded(*p));
    EXPECT_EQ(p->pageWidth(), 800);
    // Giving up the first load is not reported as a failure.
    EXPECT_FALSE(failed.has_value());
}
