/*
 * Checks how a pairing link becomes a HomeBase reached through a relay. fromPairingLink returns
 * nothing for a link outside the grammar, and pairingLinkRefusal gives a sentence for the
 * well-formed links that are turned down for their contents. The tables pin down the grammar:
 * which parameters are required, how they are trimmed and decoded, and which of two repeated ones
 * counts.
 */
#include "core/HomeBase.h"

#include <gtest/gtest.h>

namespace {

std::optional<HomeBase> parse(const char* link)
{
    return HomeBase::fromPairingLink(QUrl(QString::fromUtf8(link)));
}

} // namespace

TEST(PairingLink, BuildsARelayBaseFromTheWritersLink)
{
    // Values are percent-decoded, so %20 becomes a space and %2B a plus. The link names neither
    // port nor TLS; the values expected for them below are defaults.
    const auto b =
        parse("tarnvales://pair?name=Studio%20Mac&relay=relay.example.com&id=abcdefghijklmnop&token=t0k%2Bn");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name, QStringLiteral("Studio Mac"));
    EXPECT_EQ(b->host, QString());
    EXPECT_EQ(b->port, QStringLiteral("8788"));
    EXPECT_EQ(b->token, QStringLiteral("t0k+n"));
    EXPECT_TRUE(b->tls);
    EXPECT_EQ(b->relay, QStringLiteral("relay.example.com"));
    EXPECT_EQ(b->relayId, QStringLiteral("abcdefghijklmnop"));
    EXPECT_EQ(b->e2eKey, std::nullopt);
    EXPECT_EQ(b->primary, std::nullopt);
    EXPECT_EQ(b->fallback, std::nullopt);
    EXPECT_FALSE(b->local);
    // 36 characters is a UUID with its hyphens and without braces.
    EXPECT_EQ(b->id.size(), 36);
    EXPECT_EQ(b->id, b->id.toUpper());
    // Reached only through the relay.
    EXPECT_EQ(b->routes(), QList<HomeBase::Route>{HomeBase::Route::relay});
}

TEST(PairingLink, AcceptsWhatTheGrammarAllows)
{
    struct Case
    {
        const char* link;
        const char* name;
        const char* relay;
        const char* relayId;
        const char* token;
        std::optional<QString> e2e;
    };
    // Scheme and host match in any case, but parameter names do not: Name=Wrong is passed over.
    // The first of two equal names counts even when it is empty, so name=&name=Second gives the
    // default name. Values lose white space at both ends, a bare plus stays a plus, and an empty
    // e2e means no key.
    const Case cases[] = {
        {"TARNVALES://PAIR?relay=r.example&id=abc", "Home base", "r.example", "abc", "", std::nullopt},
        {"tarnvales://pair/ignored/path?id=abc&relay=r.example:8443#frag", "Home base", "r.example:8443",
         "abc", "", std::nullopt},
        {"tarnvales://pair?relay=%20r.example%0A&id=%09abc%20&name=%20%20", "Home base", "r.example", "abc",
         "", std::nullopt},
        {"tarnvales://pair?name=&name=Second&relay=r&id=abc", "Home base", "r", "abc", "", std::nullopt},
        {"tarnvales://pair?relay=r&id=abc&id=zzz&other=1&Name=Wrong&name=%20Desk%20", "Desk", "r", "abc", "",
         std::nullopt},
        {"tarnvales://pair?relay=r&id=A-b_9&token&e2e=", "Home base", "r", "A-b_9", "", std::nullopt},
        {"tarnvales://"
         "pair?relay=r&id=abcdefghijklmnop&e2e=ERERERERERERERERERERERERERERERERERERERERERE&token=%20tk%20",
         "Home base", "r", "abcdefghijklmnop", "tk",
         QStringLiteral("ERERERERERERERERERERERERERERERERERERERERERE")},
        {"tarnvales://pair?relay=r&id=abc&name=a+b", "a+b", "r", "abc", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto b = parse(c.link);
        ASSERT_TRUE(b) << c.link;
        EXPECT_EQ(b->name, QString::fromUtf8(c.name)) << c.link;
        EXPECT_EQ(b->relay, QString::fromUtf8(c.relay)) << c.link;
        EXPECT_EQ(b->relayId, QString::fromUtf8(c.relayId)) << c.link;
        EXPECT_EQ(b->token, QString::fromUtf8(c.token)) << c.link;
        EXPECT_EQ(b->e2eKey, c.e2e) << c.link;
    }
}

TEST(PairingLink, RejectsWhatTheGrammarDoesNot)
{
    // A relay is a host with an optional port, so a scheme or a slash in it fails, also when the
    // slash is encoded. An id takes letters, digits, hyphens and underscores, which leaves out
    // dots, slashes and spaces. In the last link the empty first relay counts, and the good one
    // after it does not help.
    const char* cases[] = {
        "https://pair?relay=r&id=abc",
        "tarnvale://pair?relay=r&id=abc",
        "tarnvales://pairing?relay=r&id=abc",
        "tarnvales://chat?relay=r&id=abc",
        "tarnvales:pair?relay=r&id=abc",
        "tarnvales://pair",
        "tarnvales://pair?",
        "tarnvales://pair?id=abc",
        "tarnvales://pair?relay=r",
        "tarnvales://pair?relay=&id=abc",
        "tarnvales://pair?relay=r&id=",
        "tarnvales://pair?relay=%20%0A&id=abc",
        "tarnvales://pair?relay=r&id=%20",
        "tarnvales://pair?relay=https://r.example&id=abc",
        "tarnvales://pair?relay=r.example%2Fx&id=abc",
        "tarnvales://pair?relay=r&id=a%2Fb",
        "tarnvales://pair?relay=r&id=..",
        "tarnvales://pair?relay=r&id=a.b",
        "tarnvales://pair?relay=r&id=a%20b",
        "tarnvales://pair?relay=r&id=a%3Fb",
        "tarnvales://pair?Relay=r&ID=abc",
        "tarnvales://pair?relay=&relay=r&id=abc",
    };
    for (const char* c : cases)
        EXPECT_FALSE(parse(c)) << c;
}

// Well-formed links that would make the machine unsafe to use are turned down with a sentence
// that quotes nothing of the link; every other link has no refusal, acceptable or not.
TEST(PairingLink, RefusesUnsafeLinksAndSaysWhy)
{
    const QString key = QStringLiteral("ERERERERERERERERERERERERERERERERERERERERERE"); // 32 bytes of 0x11
    // With a key the relay id must be long enough: 15 characters are refused and 16 accepted,
    // while abc will do when there is no key. Control characters are judged after trimming, so a
    // token may end in a line break but not contain one. In the name they are no ground for
    // refusal.
    struct Case
    {
        QString link;
        const char* says; // nullptr: no refusal
    } cases[] = {
        {QStringLiteral("tarnvales://pair?relay=r&id=abc&token=t%0D%0AX-Injected:%201"), "control character"},
        {QStringLiteral("tarnvales://pair?relay=r&id=abc&token=t%00u"), "control character"},
        {QStringLiteral("tarnvales://pair?relay=r%0D%0AHost:%20x&id=abc"), "control character"},
        {QStringLiteral("tarnvales://pair?relay=r&id=abcdefghijklmno&e2e=") + key, "too short"},
        {QStringLiteral("tarnvales://pair?relay=r&id=abcdefghijklmnop&e2e=AAAA"), "not a valid key"},
        {QStringLiteral("tarnvales://pair?relay=r&id=abcdefghijklmnop&e2e=") + key + u'A', "not a valid key"},
        // Acceptable: a key with a relay id that seals, line breaks only at the ends, no key at all.
        {QStringLiteral("tarnvales://pair?relay=r&id=abcdefghijklmnop&e2e=") + key, nullptr},
        {QStringLiteral("tarnvales://pair?relay=r&id=abc&token=%0At0k%0D%0A"), nullptr},
        {QStringLiteral("tarnvales://pair?relay=r&id=abc&name=Two%0ALines"), nullptr},
        // Not pairing links at all: nothing to say.
        {QStringLiteral("tarnvales://chat/b1%2Fc1"), nullptr},
        {QStringLiteral("tarnvales://pair?relay=r"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const std::optional<QString> refusal = HomeBase::pairingLinkRefusal(QUrl(c.link));
        // No refusal does not mean the link is usable, so nothing is claimed here about
        // fromPairingLink.
        if (!c.says) {
            EXPECT_EQ(refusal, std::nullopt);
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_TRUE(refusal->contains(QLatin1StringView(c.says)));
        EXPECT_FALSE(refusal->contains(QStringLiteral("X-Injected")));
        // A refused link must build nothing either, so a caller that skips the refusal text still
        // gets no base.
        EXPECT_FALSE(HomeBase::fromPairingLink(QUrl(c.link)));
    }
}

TEST(PairingLink, EveryParseMakesANewId)
{
    const char* link = "tarnvales://pair?relay=r&id=abc&name=Desk&token=t";
    auto a = parse(link);
    auto b = parse(link);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
    // With the ids made equal the rest must match, which shows that the id is the sole difference
    // between two parses.
    b->id = a->id;
    EXPECT_EQ(*a, *b);
}
