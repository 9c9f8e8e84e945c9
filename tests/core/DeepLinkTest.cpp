#include "core/DeepLink.h"

#include <gtest/gtest.h>

namespace {

std::string show(const std::optional<QString>& value)
{
    return value ? "\"" + value->toStdString() + "\"" : std::string("<none>");
}

} // namespace

TEST(DeepLink, ScreenNames)
{
    struct Case
    {
        const char* link;
        const char* expected; // nullptr: nothing
    };
    const Case cases[] = {
        {"tarnvales://screen/today", "today"},
        {"tarnvales://screen/ingestLog?x=1#y", "ingestLog"},
        {"tarnvales://screen/not-a-screen", "not-a-screen"},
        {"tarnvales://screen/to%64ay", "today"},
        {"tarnvales://screen", nullptr},
        {"tarnvales://screen/", nullptr},
        {"tarnvales://chat/today", nullptr},
        {"tarnvales://new", nullptr},
        {"TARNVALES://screen/today", nullptr},
        {"Tarnvales://screen/today", nullptr},
        {"tarnvales://SCREEN/today", nullptr},
        {"https://screen/today", nullptr},
        {"tarnvales:screen/today", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto got = screenName(QString::fromUtf8(c.link));
        EXPECT_EQ(show(got), c.expected ? "\"" + std::string(c.expected) + "\"" : std::string("<none>"))
            << c.link;
    }
}

TEST(DeepLink, ChatKeys)
{
    struct Case
    {
        const char* link;
        const char* expected; // nullptr: nothing
    };
    const Case cases[] = {
        {"tarnvales://chat/abc123", "abc123"},
        // A base id and a remote id, with the slash written plainly or encoded (widgets encode all
        // but letters and digits; notifications leave the slash).
        {"tarnvales://chat/B1/r-2", "B1/r-2"},
        {"tarnvales://chat/B1%2Fr%2D2", "B1/r-2"},
        // Decoded exactly once: a key holding '%' stays that key.
        {"tarnvales://chat/B1%2Fa%2541", "B1/a%41"},
        {"tarnvales://chat/%25", "%"},
        {"tarnvales://chat/caf%C3%A9", "caf\xC3\xA9"},
        {"tarnvales://chat/k?q=1#f", "k"},
        {"tarnvales://chat", ""},
        {"tarnvales://chat/", ""},
        // Escapes that are no text, or no escapes at all.
        {"tarnvales://chat/%FF", nullptr},
        {"tarnvales://chat/%zz", nullptr},
        {"tarnvales://chat/a b", nullptr},
        // Another host or scheme, or letter case that differs.
        {"tarnvales://screen/abc", nullptr},
        {"tarnvales://CHAT/abc", nullptr},
        {"TARNVALES://chat/abc", nullptr},
        {"tarnvales://chats/abc", nullptr},
        {"tarnvales://pair?relay=r&id=abc", nullptr},
        {"http://chat/abc", nullptr},
    };
    for (const Case& c : cases) {
        const auto got = chatKey(QString::fromUtf8(c.link));
        EXPECT_EQ(show(got), c.expected ? "\"" + std::string(c.expected) + "\"" : std::string("<none>"))
            << c.link;
    }
}
