/*
 * Checks how a link is sent to a browser: the stored choice is read, typed text is turned into a
 * URL, and the URL goes to the desktop's handler, to Edge, or nowhere. The functions under test
 * reach the outside through the shared UrlOpener, which the fixture replaces with a fake that
 * records what was opened. Its two lists tell the routes apart: opened() for the default handler
 * and browserOpened() for a particular browser.
 */
#include "panes/LinkBrowser.h"

#include "core/CloudPrefs.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/KeyValueStore.h"
#include "support/FakeUrlOpener.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so the recorded openings and the installed
// browsers start afresh.
class LinkBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override { UrlOpener::setShared(&m_opener); }
    // The shared pointer refers to a member of this fixture, so it must be cleared before that
    // member is destroyed.
    void TearDown() override { UrlOpener::setShared(nullptr); }

    TempHome m_home;
    FakeUrlOpener m_opener;
};

} // namespace

TEST_F(LinkBrowserTest, CurrentReadsTheSyncedWordAfreshAndDefaultsToAsk)
{
    const QString key = LinkBrowserSetting::key();
    // Pins the literal key, since a renamed one would no longer find choices already stored.
    EXPECT_EQ(key, "links.browser.v2");
    EXPECT_EQ(LinkBrowserSetting::current(), LinkBrowser::ask);
    struct Case
    {
        QVariant stored;
        LinkBrowser expected;
    } cases[] = {
        {QStringLiteral("app"), LinkBrowser::app},
        {QStringLiteral("edge"), LinkBrowser::edge},
        {QStringLiteral("Edge"), LinkBrowser::ask},
        {QStringLiteral("ask"), LinkBrowser::ask},
        {QString(), LinkBrowser::ask},
        {QVariant(qint64(2)), LinkBrowser::ask},
        {QStringLiteral("safari"), LinkBrowser::ask},
    };
    // Each case overwrites the same key, so a value cached from the first read would fail here.
    // Wrong case, a null string, a number and an unknown word all fall back to ask.
    for (const Case& c : cases) {
        KeyValueStore::standard().setValue(key, c.stored);
        EXPECT_EQ(LinkBrowserSetting::current(), c.expected) << c.stored.toString().toStdString();
    }
    // The synced store is read before the local one.
    KeyValueStore::standard().setValue(key, QStringLiteral("app"));
    CloudKeyValueStore::shared().setValue(key, QStringLiteral("edge"));
    EXPECT_EQ(LinkBrowserSetting::current(), LinkBrowser::edge);

    LinkBrowserSetting::set(LinkBrowser::app);
    EXPECT_EQ(KeyValueStore::standard().string(key), QStringLiteral("app"));
}

TEST_F(LinkBrowserTest, SettingsChoicesInOrder)
{
    QStringList titles;
    for (LinkBrowser b : allCases<LinkBrowser>())
        titles << toString(b) + '=' + LinkBrowserSetting::title(b);
    EXPECT_EQ(titles, QStringList({"ask=Ask each time", "app=In-app browser", "edge=Edge"}));
    // Matching is case-sensitive, in line with the stored "Edge" that reads as ask above.
    EXPECT_EQ(fromString<LinkBrowser>(u"Edge"), std::nullopt);
    EXPECT_EQ(fromString<LinkBrowser>(u"edge"), LinkBrowser::edge);
}

TEST_F(LinkBrowserTest, WebUrlFromTypedText)
{
    EXPECT_EQ(webURL("  localhost:8788/x \n"), QUrl("http://localhost:8788/x"));
    EXPECT_EQ(webURL("https://example.com/a?b=1"), QUrl("https://example.com/a?b=1"));
    EXPECT_EQ(webURL("ftp://files.example.com"), QUrl("ftp://files.example.com"));
    EXPECT_FALSE(webURL(" \n\t "));
    EXPECT_FALSE(webURL(""));
    EXPECT_FALSE(webURL("not a url at all"));
}

TEST_F(LinkBrowserTest, IsWebUrlOnlyForHttpAndHttps)
{
    // QUrl lower-cases the scheme while parsing, so capitals make no difference.
    EXPECT_TRUE(isWebURL(QUrl("HTTPS://example.com")));
    EXPECT_TRUE(isWebURL(QUrl("http://example.com")));
    EXPECT_FALSE(isWebURL(QUrl("mailto:a@b.c")));
    EXPECT_FALSE(isWebURL(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(isWebURL(QUrl("example.com")));
}

TEST_F(LinkBrowserTest, OpenInEdgeUsesEdgeWhenInstalledElseTheDefaultBrowser)
{
    const QUrl page("https://example.com/a?q=1&r=2");
    openInEdge(page);
    EXPECT_EQ(m_opener.opened(), QList<QUrl>({page}));
    EXPECT_TRUE(m_opener.browserOpened().isEmpty());

    // Until this point the fake has no Edge, which is why the first call landed in opened().
    m_opener.setInstalled(UrlOpener::Browser::edge, true);
    openInEdge(page);
    ASSERT_EQ(m_opener.browserOpened().size(), 1);
    EXPECT_EQ(m_opener.browserOpened()[0].second, page);

    // Not a web address: the desktop's handler, when the link policy lets it out at all.
    openInEdge(QUrl("mailto:someone@example.com"));
    EXPECT_EQ(m_opener.opened().last(), QUrl("mailto:someone@example.com"));
    // The three refused schemes must leave both lists as they were, so the count is taken just
    // before them.
    const qsizetype before = m_opener.opened().size();
    openInEdge(QUrl("file:///etc/passwd"));
    openInEdge(QUrl("javascript:alert(1)"));
    openInEdge(QUrl("tarnvales://pair?x=1"));
    EXPECT_EQ(m_opener.opened().size(), before);
    EXPECT_EQ(m_opener.browserOpened().size(), 1);
}

TEST_F(LinkBrowserTest, ExternalLinksFollowTheChosenBrowserAndThePolicy)
{
    // Edge is installed from the start, yet the first link goes to the default handler: the stored
    // choice decides, not the installation alone.
    m_opener.setInstalled(UrlOpener::Browser::edge, true);
    const QUrl page("https://example.com");
    EXPECT_TRUE(openExternalLink(page));
    EXPECT_EQ(m_opener.opened(), QList<QUrl>({page}));
    LinkBrowserSetting::set(LinkBrowser::edge);
    EXPECT_TRUE(openExternalLink(page));
    EXPECT_EQ(m_opener.browserOpened().size(), 1);
    EXPECT_TRUE(openExternalLink(QUrl("obsidian://open?vault=v")));
    // The return value tells the caller whether the policy let the link out; a custom scheme such
    // as obsidian passes, data and file do not.
    EXPECT_FALSE(openExternalLink(QUrl("data:text/html,hi")));
    EXPECT_FALSE(openExternalLink(QUrl("file:///tmp/x")));
}
