#include "core/HomeBase.h"

#include "core/Json.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

std::string urlText(const std::optional<QUrl>& url)
{
    return url ? url->toString(QUrl::FullyEncoded).toStdString() : std::string("<none>");
}

HomeBase directBase(const QString& host, const QString& port, bool tls)
{
    HomeBase b;
    b.name = QStringLiteral("Desk");
    b.host = host;
    b.port = port;
    b.tls = tls;
    return b;
}

HomeBase relayBase(const QString& relay, const QString& relayId)
{
    HomeBase b;
    b.name = QStringLiteral("Far");
    b.relay = relay;
    b.relayId = relayId;
    return b;
}

constexpr auto direct = HomeBase::Route::direct;
constexpr auto relay = HomeBase::Route::relay;

} // namespace

TEST(HomeBase, NewBaseHasAnUpperCaseUuidAndEmptySecrets)
{
    const HomeBase a;
    const HomeBase b;
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.id, a.id.toUpper());
    EXPECT_EQ(a.id.size(), 36);
    EXPECT_TRUE(a.token.isEmpty());
    EXPECT_FALSE(a.e2eKey);
    EXPECT_FALSE(a.local);
}

TEST(HomeBase, RouteTextIsTheCaseName)
{
    EXPECT_EQ(toString(direct), QStringLiteral("direct"));
    EXPECT_EQ(toString(relay), QStringLiteral("relay"));
    EXPECT_EQ(fromString<HomeBase::Route>(u"relay"), relay);
    EXPECT_EQ(fromString<HomeBase::Route>(u"Relay"), std::nullopt);
    EXPECT_EQ(fromString<HomeBase::Route>(u""), std::nullopt);
    EXPECT_EQ(allCases<HomeBase::Route>(), (QList<HomeBase::Route>{direct, relay}));
}

TEST(HomeBase, DirectAddresses)
{
    struct Case
    {
        const char* host;
        const char* port;
        bool tls;
        bool websocket;
        const char* path;
        const char* expected; // nullptr: no address
    };
    const Case cases[] = {
        {"127.0.0.1", "", false, false, "/about", "http://127.0.0.1:8788/about"},
        {"desk.local", "9000", true, true, "/sessions/ABC", "wss://desk.local:9000/sessions/ABC"},
        {"desk.local", "9000", true, false, "/about", "https://desk.local:9000/about"},
        {"desk.local", "", false, true, "/mission", "ws://desk.local:8788/mission"},
        {"Desk.Example.COM", "1", false, false, "/", "http://desk.example.com:1/"},
        {"desk.local", "65535", false, false, "/about", "http://desk.local:65535/about"},
        {"::1", "", false, false, "/about", "http://[::1]:8788/about"},
        {"[fe80::1]", "80", false, false, "/about", "http://[fe80::1]:80/about"},
        {"xn--bcher-kva.de", "", false, false, "/about", "http://xn--bcher-kva.de:8788/about"},
        // Ids and queries arrive already encoded and stay exactly so.
        {"h", "", false, false, "/sessions/mac%2Fabc/history", "http://h:8788/sessions/mac%2Fabc/history"},
        {"h", "", false, false, "/folders?path=%2FUsers%2Fme&q=a%26b%2Bc",
         "http://h:8788/folders?path=%2FUsers%2Fme&q=a%26b%2Bc"},
        {"h", "", false, false, "/sessions/a%25b", "http://h:8788/sessions/a%25b"},
        {"h", "", false, false, "", "http://h:8788"},
        // A port that is not 1-65535 in decimal, or a host that is not a plain name or address.
        {"h", "0", false, false, "/about", nullptr},
        {"h", "65536", false, false, "/about", nullptr},
        {"h", "80a", false, false, "/about", nullptr},
        {"h", "+80", false, false, "/about", nullptr},
        {"h", " 80", false, false, "/about", nullptr},
        {"h", "80/x", false, false, "/about", nullptr},
        {"evil.com@desk", "", false, false, "/about", nullptr},
        {"desk/x", "", false, false, "/about", nullptr},
        {"desk?x", "", false, false, "/about", nullptr},
        {"desk#x", "", false, false, "/about", nullptr},
        {"desk:9000", "", false, false, "/about", nullptr},
        {" desk", "", false, false, "/about", nullptr},
        {"de sk", "", false, false, "/about", nullptr},
        {"desk\n", "", false, false, "/about", nullptr},
        {"a..b", "", false, false, "/about", nullptr},
        {"%64esk", "", false, false, "/about", nullptr},
        {"[not-v6]", "", false, false, "/about", nullptr},
        // A path must be absolute once there is a host.
        {"h", "", false, false, "about", nullptr},
    };
    for (const Case& c : cases) {
        const HomeBase b = directBase(QString::fromUtf8(c.host), QString::fromUtf8(c.port), c.tls);
        const auto url = b.url(QString::fromUtf8(c.path), c.websocket, direct);
        EXPECT_EQ(urlText(url), c.expected ? std::string(c.expected) : std::string("<none>"))
            << c.host << " | " << c.port << " | " << c.path;
    }
}

TEST(HomeBase, RelayAddresses)
{
    struct Case
    {
        const char* relay;
        const char* relayId;
        bool websocket;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {" relay.example.com\n", "  abcdefghijklmnop ", false, "/about",
         "https://relay.example.com/b/abcdefghijklmnop/about"},
        {"relay.example.com", "abc", true, "/sessions/X", "wss://relay.example.com/b/abc/sessions/X"},
        {"relay.example.com:8443", "A-b_9", false, "/about", "https://relay.example.com:8443/b/A-b_9/about"},
        {"10.0.0.2:9", "abc", false, "/x?y=%20", "https://10.0.0.2:9/b/abc/x?y=%20"},
        {"[::1]:444", "abc", false, "/about", "https://[::1]:444/b/abc/about"},
        {"relay.example.com", "abc", false, "/terminals/t%2F1",
         "https://relay.example.com/b/abc/terminals/t%2F1"},
        // Not a host or host:port, or an id that is not one plain path segment.
        {"https://relay.example.com", "abc", false, "/about", nullptr},
        {"relay.example.com/x", "abc", false, "/about", nullptr},
        {"user@relay.example.com", "abc", false, "/about", nullptr},
        {"relay.example.com:", "abc", false, "/about", nullptr},
        {"relay.example.com:0", "abc", false, "/about", nullptr},
        {"relay.example.com:99999", "abc", false, "/about", nullptr},
        {"", "abc", false, "/about", nullptr},
        {"relay.example.com", "", false, "/about", nullptr},
        {"relay.example.com", "a/b", false, "/about", nullptr},
        {"relay.example.com", "..", false, "/about", nullptr},
        {"relay.example.com", "a%2Fb", false, "/about", nullptr},
        {"relay.example.com", "a b", false, "/about", nullptr},
    };
    for (const Case& c : cases) {
        HomeBase b = relayBase(QString::fromUtf8(c.relay), QString::fromUtf8(c.relayId));
        // The relay route takes nothing from the direct settings.
        b.host = QStringLiteral("ignored.example");
        b.port = QStringLiteral("1234");
        b.tls = false;
        const auto url = b.url(QString::fromUtf8(c.path), c.websocket, relay);
        EXPECT_EQ(urlText(url), c.expected ? std::string(c.expected) : std::string("<none>"))
            << c.relay << " | " << c.relayId << " | " << c.path;
    }
}

TEST(HomeBase, RelayRouteWithoutRelaySettingsHasNoAddress)
{
    HomeBase b = directBase(QStringLiteral("desk"), QString(), false);
    EXPECT_FALSE(b.url(QStringLiteral("/about"), false, relay));
}

TEST(HomeBase, NoRouteMeansNoAddress)
{
    HomeBase b; // no host, no relay
    b.name = QStringLiteral("Nowhere");
    EXPECT_FALSE(b.url(QStringLiteral("/about")));
    EXPECT_FALSE(b.url(QStringLiteral("/about"), true));
}

TEST(HomeBase, UrlFollowsTheFirstCandidateWhenNoneIsRemembered)
{
    HomeBase b = relayBase(QStringLiteral("relay.example.com"), QStringLiteral("abcdefghijklmnop"));
    b.host = QStringLiteral("desk");
    EXPECT_EQ(urlText(b.url(QStringLiteral("/about"))), "https://relay.example.com/b/abcdefghijklmnop/about");
    b.primary = QStringLiteral("direct");
    EXPECT_EQ(urlText(b.url(QStringLiteral("/about"))), "http://desk:8788/about");
}

TEST(HomeBase, HasRelayNeedsBothPartsNonBlank)
{
    struct Case
    {
        std::optional<QString> relay;
        std::optional<QString> relayId;
        bool expected;
    };
    const Case cases[] = {
        {QStringLiteral("r"), QStringLiteral("id"), true},
        {QStringLiteral(" r\n"), QStringLiteral("\tid "), true},
        {QStringLiteral("r"), QStringLiteral("   "), false},
        {QStringLiteral("\n"), QStringLiteral("id"), false},
        {std::nullopt, QStringLiteral("id"), false},
        {QStringLiteral("r"), std::nullopt, false},
        {QString(), QString(), false},
    };
    for (const Case& c : cases) {
        HomeBase b;
        b.relay = c.relay;
        b.relayId = c.relayId;
        EXPECT_EQ(b.hasRelay(), c.expected) << c.relay.value_or("<none>").toStdString() << " | "
                                            << c.relayId.value_or("<none>").toStdString();
    }
}

TEST(HomeBase, DecodesTheMinimalObject)
{
    const auto b =
        HomeBase::fromJson(jsonObject(R"({"id":"ID1","name":"Desk","host":"h","port":"8788","tls":false})"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->id, QStringLiteral("ID1"));
    EXPECT_EQ(b->name, QStringLiteral("Desk"));
    EXPECT_EQ(b->host, QStringLiteral("h"));
    EXPECT_EQ(b->port, QStringLiteral("8788"));
    EXPECT_FALSE(b->tls);
    EXPECT_FALSE(b->relay);
    EXPECT_FALSE(b->relayId);
    EXPECT_FALSE(b->primary);
    EXPECT_FALSE(b->fallback);
    EXPECT_FALSE(b->e2eKey);
    EXPECT_TRUE(b->token.isEmpty());
    EXPECT_FALSE(b->local);
    const QJsonObject back = b->toJson();
    EXPECT_EQ(back.keys(), (QStringList{"host", "id", "name", "port", "tls"}));
    EXPECT_EQ(back, jsonObject(R"({"id":"ID1","name":"Desk","host":"h","port":"8788","tls":false})"));
}

TEST(HomeBase, RoundTripsEveryStoredField)
{
    const auto b =
        HomeBase::fromJson(jsonObject(R"({"id":"X","name":"N","host":"","port":"","tls":true,"relay":"r:1",
        "relayId":"abc","primary":"relay","fallback":false,"unknown":[1,2]})"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->relay, QStringLiteral("r:1"));
    EXPECT_EQ(b->relayId, QStringLiteral("abc"));
    EXPECT_EQ(b->primary, QStringLiteral("relay"));
    EXPECT_EQ(b->fallback, false);
    EXPECT_EQ(b->toJson(), jsonObject(R"({"id":"X","name":"N","host":"","port":"","tls":true,"relay":"r:1",
        "relayId":"abc","primary":"relay","fallback":false})"));
    EXPECT_EQ(HomeBase::fromJson(b->toJson()), b);
}

TEST(HomeBase, NullOptionalKeysReadAsAbsent)
{
    const auto b = HomeBase::fromJson(jsonObject(
        R"({"id":"X","name":"N","host":"h","port":"1","tls":true,"relay":null,"relayId":null,"primary":null,"fallback":null})"));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->relay);
    EXPECT_FALSE(b->fallback);
}

TEST(HomeBase, RejectsMissingOrMistypedKeys)
{
    const char* cases[] = {
        R"({"name":"N","host":"h","port":"1","tls":true})",
        R"({"id":"X","host":"h","port":"1","tls":true})",
        R"({"id":"X","name":"N","port":"1","tls":true})",
        R"({"id":"X","name":"N","host":"h","tls":true})",
        R"({"id":"X","name":"N","host":"h","port":"1"})",
        R"({"id":"X","name":"N","host":"h","port":8788,"tls":true})",
        R"({"id":"X","name":"N","host":"h","port":"1","tls":"true"})",
        R"({"id":null,"name":"N","host":"h","port":"1","tls":true})",
        R"({"id":"X","name":"N","host":"h","port":"1","tls":true,"relay":5})",
        R"({"id":"X","name":"N","host":"h","port":"1","tls":true,"relayId":true})",
        R"({"id":"X","name":"N","host":"h","port":"1","tls":true,"primary":1})",
        R"({"id":"X","name":"N","host":"h","port":"1","tls":true,"fallback":"no"})",
    };
    for (const char* c : cases)
        EXPECT_FALSE(HomeBase::fromJson(jsonObject(c))) << c;
}

TEST(HomeBase, EncodingNeverWritesSecretsOrTheLocalFlag)
{
    HomeBase b = relayBase(QStringLiteral("r"), QStringLiteral("id"));
    b.token = QStringLiteral("secret-token");
    b.e2eKey = QStringLiteral("secret-key");
    b.local = true;
    const QJsonObject o = b.toJson();
    EXPECT_FALSE(o.contains(QStringLiteral("token")));
    EXPECT_FALSE(o.contains(QStringLiteral("e2eKey")));
    EXPECT_FALSE(o.contains(QStringLiteral("local")));
    const QByteArray text = Json::compact(o);
    EXPECT_FALSE(text.contains("secret"));
}

TEST(HomeBase, EqualityComparesEveryField)
{
    const HomeBase a = relayBase(QStringLiteral("r"), QStringLiteral("id"));
    EXPECT_EQ(a, a);
    const std::function<void(HomeBase&)> changes[] = {
        [](HomeBase& b) { b.id = QStringLiteral("other"); },
        [](HomeBase& b) { b.name = QStringLiteral("other"); },
        [](HomeBase& b) { b.host = QStringLiteral("h"); },
        [](HomeBase& b) { b.port = QStringLiteral("1"); },
        [](HomeBase& b) { b.token = QStringLiteral("t"); },
        [](HomeBase& b) { b.tls = true; },
        [](HomeBase& b) { b.relay = std::nullopt; },
        [](HomeBase& b) { b.relayId = QStringLiteral("id2"); },
        [](HomeBase& b) { b.e2eKey = QString(); },
        [](HomeBase& b) { b.primary = QStringLiteral("relay"); },
        [](HomeBase& b) { b.fallback = true; },
        [](HomeBase& b) { b.local = true; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        HomeBase b = a;
        changes[i](b);
        EXPECT_NE(a, b) << "field " << i;
    }
}
