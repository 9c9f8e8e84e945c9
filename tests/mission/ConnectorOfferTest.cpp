/*
 * Checks the rules that need no server, mostly as tables of input and expected result: reducing an
 * address to a key, deciding whether an offer is already installed, decoding the catalogue, and
 * matching search text. The url key links the first two, since an offer also counts as installed
 * when a connector's detail equals its key.
 */
#include "mission/ConnectorOffer.h"

#include "mission/Connector.h"
#include "mission/ConnectorMatches.h"
#include "platform/BuildSettings.h"

#include <gtest/gtest.h>

namespace {

// Leaves the last two fields empty; neither the key nor the matching tests depend on them.
ConnectorOffer offer(const QString& name, const QString& title, const QString& url)
{
    return {name, title, url, {}, {}};
}

} // namespace

// The key is host plus path. Scheme, user, port, query, fragment and all trailing slashes are
// dropped, so "/v1//" becomes "/v1". An address without a host gives an empty key, even if it has
// a path, as with the file address.
TEST(ConnectorOfferTest, UrlKey)
{
    const struct
    {
        const char* url;
        const char* key;
    } cases[] = {
        {"https://mcp.asana.com/mcp/", "mcp.asana.com/mcp"},
        {"https://mcp.asana.com/mcp", "mcp.asana.com/mcp"},
        {"https://mcp.vercel.com/", "mcp.vercel.com"},
        {"https://mcp.box.com", "mcp.box.com"},
        {"https://mcp.box.com/v1//", "mcp.box.com/v1"},
        {"https://mcp.box.com//", "mcp.box.com"},
        {"https://user:pw@mcp.box.com:8443/sse?token=1#top", "mcp.box.com/sse"},
        // The host keeps its letter case as written.
        {"https://MCP.Example.COM/Mcp", "MCP.Example.COM/Mcp"},
        {"http://[::1]:9000/mcp", "::1/mcp"},
        // No scheme: no host for the parser.
        {"mcp.asana.com/mcp", ""},
        {"", ""},
        {"not a url at all", ""},
        {"file:///etc/passwd", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectorOffer::urlKey(QString::fromUtf8(c.url)), QString::fromUtf8(c.key)) << c.url;
}

// Three ways to match: the whole name in any letter case, the site host plus a space and the title
// in any letter case, or a detail exactly equal to the url key. The detail comparison is
// case-sensitive.
TEST(ConnectorOfferTest, InstalledTest)
{
    const QString site = QString::fromLatin1(BuildSettings::kClaudeSiteHost);
    const ConnectorOffer asana = offer("asana", "Asana", "https://mcp.asana.com/mcp/");
    // Has no address, so its key is empty. The last row makes sure that this does not equal a
    // connector's empty detail.
    const ConnectorOffer gmail = offer("gmail", "Gmail and Calendar", "");
    const struct
    {
        const char* what;
        ConnectorOffer offer;
        Connector connector;
        bool matches;
    } cases[] = {
        {"same name", asana, {"asana", true, ""}, true},
        {"name in capitals", asana, {"ASANA", false, "x"}, true},
        {"name with a suffix", asana, {"asana-2", true, ""}, false},
        {"site name of the title", asana, {site + " asana", true, ""}, true},
        {"site name of a Grok app, small letters",
         gmail,
         {site.toUpper() + " gmail and calendar", true, ""},
         true},
        {"detail is the url key", asana, {"tasks", true, "mcp.asana.com/mcp"}, true},
        {"detail is the key in other case", asana, {"tasks", true, "MCP.asana.com/mcp"}, false},
        {"detail is the full address", asana, {"tasks", true, "https://mcp.asana.com/mcp/"}, false},
        {"empty url never matches by detail", gmail, {"mail", true, ""}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.offer.matches(c.connector), c.matches) << c.what;
}

TEST(ConnectorOfferTest, CatalogueNeedsAllFiveKeysOfEveryEntry)
{
    // An unknown key such as "more" is ignored, and an empty string is a valid value for "page".
    const auto good = ConnectorCatalogList::decode(
        R"({"servers":[{"name":"x","title":"X","url":"https://x.example/mcp","blurb":"b","page":"","more":1}]})");
    ASSERT_TRUE(good);
    ASSERT_EQ(good->servers.size(), 1);
    EXPECT_EQ(good->servers[0].blurb, QStringLiteral("b"));

    // One bad entry rejects the whole catalogue: in the first body "x" is complete, but "y" lacks
    // its blurb. Null and a number do not pass as strings.
    for (
        const char* body : {
            R"({"servers":[{"name":"x","title":"X","url":"","blurb":"","page":""},{"name":"y","title":"Y","url":"","page":""}]})",
            R"({"servers":[{"name":"x","title":"X","url":"","blurb":null,"page":""}]})",
            R"({"servers":[{"name":"x","title":"X","url":3,"blurb":"","page":""}]})",
            R"({"offers":[]})",
        })
        EXPECT_FALSE(ConnectorCatalogList::decode(body)) << body;
}

// The query loses its outer blanks and is then looked for inside each text in any letter case, so
// "HUB" finds "github". A query that is empty after trimming matches even an empty list of texts,
// while any other query fails there.
TEST(ConnectorMatchesTest, SearchRule)
{
    const QStringList texts{QStringLiteral("github"), QStringLiteral("Code hosting at GitHub.com")};
    const struct
    {
        const char* query;
        QStringList texts;
        bool matches;
    } cases[] = {
        {"", {}, true},
        {"   ", texts, true},
        {"\t \u3000", texts, true},
        {"HUB", texts, true},
        {"hosting", texts, true},
        {" hosting", texts, true},
        {"hosting\t", texts, true},
        {"gitlab", texts, false},
        {"git", {}, false},
        // A line break is text, not a blank.
        {"hub\n", texts, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connectorMatches(QString::fromUtf8(c.query), c.texts), c.matches) << c.query;
    // A no-break space at the end is trimmed like a tab, but the blank between the words stays.
    EXPECT_EQ(trimmedBlanks(u" \tgit hub\u00a0 "), QStringLiteral("git hub"));
}
