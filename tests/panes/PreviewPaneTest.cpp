#include "panes/PreviewPane.h"

#include "core/HomeBase.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Builds the /about reply with the browser flag as its one variable part. The literal is cut in
// the middle of the JSON, so neither half parses alone. The first half is wrapped in QByteArray
// because two plain literals cannot be added.
QByteArray about(bool browser)
{
    return QByteArray(R"({"name":"Studio","features":{"mission":true,"grok":false,"usage":true,"browser":)") +
           (browser ? "true" : "false") + R"(},"models":[]})";
}

// Holds two bases that share host and port and differ in their id. A pane on mac that renders
// locally without asking therefore shows that the id decides, not the address.
class PreviewPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Answers are remembered across panes under ids such as "studio", which several tests use.
        // Without this, a false left by one test would keep the next from asking /about, and its
        // request counts would be off.
        PreviewPane::clearBrowserCache();
        remote.id = QStringLiteral("studio");
        remote.name = QStringLiteral("Studio");
        remote.host = QStringLiteral("127.0.0.1");
        remote.port = QString::number(server.port());
        // Copied once host and port are filled in. A token that a test gives to remote later does
        // not reach this copy.
        mac = remote;
        mac.id = QStringLiteral("mac");
    }
    void TearDown() override { PreviewPane::clearBrowserCache(); }

    // Declared first, so it is constructed before the server and the bases and destroyed after
    // them.
    TempHome home;
    FakeHomeBase server;
    HomeBase remote;
    HomeBase mac;
};

} // namespace

// The lookup goes from the chat's own key ("preview." plus the id) to "preview.last" and then to
// the host the caller passes in.
TEST_F(PreviewPaneTest, SavedAddressPrefersTheChatThenTheLastThenTheBasesHost)
{
    EXPECT_EQ(PreviewPane::savedAddress(QStringLiteral("chat-1"), QStringLiteral("192.168.1.5")),
              QStringLiteral("http://192.168.1.5:4321"));
    // No host and an empty host both give an empty string, not an address without a host.
    EXPECT_EQ(PreviewPane::savedAddress(QStringLiteral("chat-1"), std::nullopt), QString());
    EXPECT_EQ(PreviewPane::savedAddress(QStringLiteral("chat-1"), QString()), QString());

    // One save writes two keys, the chat's own and the last one. chat-1 has no entry of its own,
    // so it then gets the text saved for studio/c2.
    PreviewPane::saveAddress(QStringLiteral("localhost:3000"), QStringLiteral("studio/c2"));
    EXPECT_EQ(KeyValueStore::standard().string(QStringLiteral("preview.studio/c2")),
              QStringLiteral("localhost:3000"));
    EXPECT_EQ(KeyValueStore::standard().string(QStringLiteral("preview.last")),
              QStringLiteral("localhost:3000"));
    EXPECT_EQ(PreviewPane::savedAddress(QStringLiteral("chat-1"), QStringLiteral("h")),
              QStringLiteral("localhost:3000"));

    // An empty address kept for the chat falls through to the last one; stored text is not trimmed.
    KeyValueStore::standard().setValue(QStringLiteral("preview.chat-1"), QString());
    // Written straight to the store, since saveAddress would put the same text under both keys.
    KeyValueStore::standard().setValue(QStringLiteral("preview.last"), QStringLiteral(" x:1 "));
    EXPECT_EQ(PreviewPane::savedAddress(QStringLiteral("chat-1"), QStringLiteral("h")),
              QStringLiteral(" x:1 "));
    // Both keys hold text now, and the chat's own wins.
    KeyValueStore::standard().setValue(QStringLiteral("preview.chat-1"), QStringLiteral("mine:5"));
    EXPECT_EQ(PreviewPane::savedAddress(QStringLiteral("chat-1"), QStringLiteral("h")),
              QStringLiteral("mine:5"));
}

// open(false) is Go and open(true) is Reload. Both read the field again, but Go leaves the reload
// counter alone.
TEST_F(PreviewPaneTest, GoAndReloadTurnTheFieldIntoTheAddressAndThePage)
{
    PreviewPane pane(QString(), mac);
    QSignalSpy written(&pane, &PreviewPane::addressChanged);
    pane.shown();
    EXPECT_EQ(pane.page(), PreviewPane::Page::prompt);

    struct Case
    {
        QString typed;
        std::optional<QUrl> loads;
    } cases[] = {
        {QStringLiteral(" localhost:3000 \n"), QUrl(QStringLiteral("http://localhost:3000"))},
        {QStringLiteral("https://dev.test/a?b=1"), QUrl(QStringLiteral("https://dev.test/a?b=1"))},
        {QStringLiteral("ftp://files.test/x"), QUrl(QStringLiteral("ftp://files.test/x"))},
        {QStringLiteral("   "), std::nullopt},
    };
    for (const Case& c : cases) {
        pane.setField(c.typed);
        // Planted before each open, so every row also proves that opening clears an old failure,
        // the blank one included.
        pane.setFailed(QStringLiteral("old failure"));
        pane.open(false);
        EXPECT_EQ(pane.url(), c.loads) << c.typed.toStdString();
        // The address keeps the text exactly as typed, blanks and line break included; trimming
        // affects the URL alone.
        EXPECT_EQ(pane.address(), c.typed);
        EXPECT_FALSE(pane.failed().has_value());
        EXPECT_EQ(pane.page(), c.loads ? PreviewPane::Page::local : PreviewPane::Page::prompt);
    }
    // Each text differs from the one before it, so four opens give four signals.
    EXPECT_EQ(written.count(), 4);

    // Reload raises the counter and re-reads the field.
    pane.setField(QStringLiteral("localhost:3000"));
    pane.open(false);
    const int tick = pane.effectiveReloadTick();
    pane.setField(QStringLiteral("localhost:4000"));
    pane.open(true);
    EXPECT_EQ(pane.effectiveReloadTick(), tick + 1);
    EXPECT_EQ(pane.url(), QUrl(QStringLiteral("http://localhost:4000")));
    // The outside counter and the pane's own reloads add up: 5 from here plus the one open(true)
    // above makes 6. The five Go steps added nothing.
    pane.setReloadTick(5);
    EXPECT_EQ(pane.effectiveReloadTick(), 6);
}

// An incoming address is compared with the field. A different one replaces the field, loads and
// clears the failure, while an equal one is ignored.
TEST_F(PreviewPaneTest, AnAddressFromOutsideLoadsUnlessTheFieldHoldsIt)
{
    PreviewPane pane(QStringLiteral("localhost:3000"), mac);
    pane.shown();
    EXPECT_EQ(pane.field(), QStringLiteral("localhost:3000"));
    EXPECT_EQ(pane.url(), QUrl(QStringLiteral("http://localhost:3000")));

    // Attached after the first load, so the count below covers setAddress alone.
    QSignalSpy urls(&pane, &PreviewPane::urlChanged);
    pane.setFailed(QStringLiteral("Can't reach the page."));
    pane.setAddress(QStringLiteral("https://docs.test/page"));
    EXPECT_EQ(pane.field(), QStringLiteral("https://docs.test/page"));
    EXPECT_EQ(pane.url(), QUrl(QStringLiteral("https://docs.test/page")));
    EXPECT_FALSE(pane.failed().has_value());
    EXPECT_EQ(urls.count(), 1);

    // The session screen echoing back what the pane wrote changes nothing.
    pane.setField(QStringLiteral("localhost:5000"));
    pane.setFailed(QStringLiteral("kept"));
    pane.open(false);
    // open has just cleared the failure, so it is planted again. If the echoed address caused a
    // load, this text would be gone and the last check would fail.
    pane.setFailed(QStringLiteral("kept"));
    pane.setAddress(QStringLiteral("localhost:5000"));
    EXPECT_EQ(pane.failed(), QStringLiteral("kept"));
}

TEST_F(PreviewPaneTest, ThisMacAndBasesWithoutBrowserRenderLocallyAndAnswersAreRemembered)
{
    // This Mac is never asked.
    PreviewPane local(QStringLiteral("localhost:3000"), mac);
    local.shown();
    // viaBase is empty while the answer is unknown, false for local and true for remote rendering.
    // No wait is needed here because this base is settled at once.
    EXPECT_EQ(local.viaBase(), false);
    EXPECT_EQ(local.page(), PreviewPane::Page::local);

    // A base without a browser: asked once per run.
    server.reply("GET", "/about", FakeReply::ok(about(false)));
    {
        PreviewPane pane(QStringLiteral("localhost:3000"), remote);
        pane.shown();
        // The reply cannot have been handled yet, so the pane still shows that it is checking.
        EXPECT_EQ(pane.page(), PreviewPane::Page::checking);
        ASSERT_TRUE(waitUntil([&] { return pane.viaBase().has_value(); }));
        EXPECT_EQ(pane.page(), PreviewPane::Page::local);
    }
    PreviewPane again(QStringLiteral("localhost:3000"), remote);
    again.shown();
    // Checked without a wait: the remembered answer is there as soon as the pane is shown.
    EXPECT_EQ(again.viaBase(), false);
    // One request for three panes: the local one sent none and the second remote one used the
    // cache.
    EXPECT_EQ(server.requests("/about").size(), 1);
    // This base has no token, so the header is left out altogether, not sent empty.
    EXPECT_EQ(server.requests("/about").first().header("Authorization"), std::nullopt);
}

// Three panes in turn meet a 503, unreadable JSON and a proper answer. The first two render
// locally but leave nothing in the cache, so the next pane asks again.
TEST_F(PreviewPaneTest, ABaseWithABrowserRendersRemotelyAndFailedChecksAreAskedAgain)
{
    remote.token = QStringLiteral("tok");
    server.reply("GET", "/about", FakeReply::withStatus(503));
    {
        PreviewPane pane(QStringLiteral("localhost:3000"), remote);
        pane.shown();
        ASSERT_TRUE(waitUntil([&] { return pane.viaBase().has_value(); }));
        EXPECT_EQ(pane.page(), PreviewPane::Page::local);
    }
    server.reply("GET", "/about", FakeReply::ok("{not json"));
    {
        PreviewPane pane(QStringLiteral("localhost:3000"), remote);
        pane.shown();
        ASSERT_TRUE(waitUntil([&] { return pane.viaBase().has_value(); }));
        EXPECT_EQ(pane.viaBase(), false);
    }
    server.reply("GET", "/about", FakeReply::ok(about(true)));
    PreviewPane pane(QStringLiteral("localhost:3000"), remote);
    QSignalSpy pages(&pane, &PreviewPane::pageChanged);
    pane.shown();
    ASSERT_TRUE(waitUntil([&] { return pane.viaBase().has_value(); }));
    EXPECT_EQ(pane.page(), PreviewPane::Page::remote);
    EXPECT_GE(pages.count(), 1);
    // One request for each of the three panes. The count is asserted because last() needs a list
    // that is not empty.
    ASSERT_EQ(server.requests("/about").size(), 3);
    EXPECT_EQ(server.requests("/about").last().header("Authorization"), "Bearer tok");

    // Without an address the prompt wins; a change of base asks the new one.
    pane.setField(QString());
    pane.open(false);
    EXPECT_EQ(pane.page(), PreviewPane::Page::prompt);
    pane.setField(QStringLiteral("localhost:3000"));
    pane.open(false);
    HomeBase other = remote;
    // A new id is enough to make the pane ask again, although host, port and token are the same:
    // answers are kept per id.
    other.id = QStringLiteral("other");
    pane.setBase(other);
    EXPECT_EQ(pane.page(), PreviewPane::Page::checking);
    ASSERT_TRUE(waitUntil([&] { return pane.viaBase().has_value(); }));
    EXPECT_EQ(server.requests("/about").size(), 4);
    // Going back to this Mac, or to no base at all, settles on local rendering at once, without a
    // request.
    pane.setBase(mac);
    EXPECT_EQ(pane.page(), PreviewPane::Page::local);
    pane.setBase(std::nullopt);
    EXPECT_EQ(pane.page(), PreviewPane::Page::local);
    EXPECT_FALSE(pane.baseName().has_value());
}

TEST_F(PreviewPaneTest, ABaseThatCannotBeReachedRendersLocally)
{
    HomeBase nowhere = remote;
    // With no host there is nobody to ask, so the answer is false as soon as the pane is shown,
    // without a wait.
    nowhere.host.clear();
    PreviewPane pane(QStringLiteral("localhost:3000"), nowhere);
    pane.shown();
    EXPECT_EQ(pane.viaBase(), false);

    HomeBase refused = remote;
    // An id of its own, so nothing kept for studio can answer for it. Here a connection is really
    // tried, which is why the result has to be awaited.
    refused.id = QStringLiteral("refused");
    refused.port = QString::number(FakeHomeBase::refusingPort());
    PreviewPane other(QStringLiteral("localhost:3000"), refused);
    other.shown();
    ASSERT_TRUE(waitUntil([&] { return other.viaBase().has_value(); }));
    EXPECT_EQ(other.page(), PreviewPane::Page::local);
}
