#include "platform/HostAddress.h"

#include <QHostAddress>

#include <gtest/gtest.h>

// The app reads addresses with the C library; Qt's network library, which it no longer loads at
// start, read them before. Both must agree on every form a user may type or a peer may send.
TEST(HostAddress, ReadsAddressesAsTheNetworkLibraryDoes)
{
    const char* const cases[] = {
        "::1", "::", "0:0:0:0:0:0:0:1", "fe80::1", "FE80::ABCD", "2001:db8::8a2e:370:7334",
        "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7::", "::ffff:127.0.0.1", "::ffff:10.0.0.1", "::ffff:7f00:1",
        "::127.0.0.1", "127.0.0.1", "127.255.255.254", "128.0.0.1", "10.0.0.1", "0.0.0.0",
        "255.255.255.255", "localhost", "example.com", "", " ::1", "::1 ", ":::1", "1::2::3",
        "1:2:3:4:5:6:7:8:9", "12345::", "g::1", "[::1]", "::1/128", "::1:80", "127.0.0.1:80",
        "256.0.0.1", "1.2.3.4.5", "::ffff:256.1.1.1", "\xc2\xb2::1",
    };
    for (const char* text : cases) {
        const QString host = QString::fromUtf8(text);
        const QHostAddress qt(host);
        EXPECT_EQ(HostAddress::isIpv6(host), qt.protocol() == QAbstractSocket::IPv6Protocol) << text;
        EXPECT_EQ(HostAddress::isLoopback(host), !qt.isNull() && qt.isLoopback()) << text;
    }
}

TEST(HostAddress, TakesAZoneOfAnInterfaceNameOnly)
{
    struct Case
    {
        const char* text;
        bool ipv6;
    };
    const Case cases[] = {
        {"fe80::1%eth0", true}, {"fe80::1%2", true}, {"fe80::1%wlp0s20f3", true}, {"fe80::1%br-lan.5", true},
        {"fe80::1%", false},    {"fe80::1%a/b", false}, {"fe80::1%a@b", false}, {"fe80::1%a b", false},
        {"fe80::1%a]", false},  {"%eth0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostAddress::isIpv6(QString::fromUtf8(c.text)), c.ipv6) << c.text;
}

TEST(HostAddress, KnowsTheShortFormsOfTheIpv4Loopback)
{
    for (const char* text : {"127.1", "127.0.1", "0x7f.1", "2130706433"})
        EXPECT_TRUE(HostAddress::isLoopback(QString::fromUtf8(text))) << text;
    for (const char* text : {"128.1", "1", "localhost", "::2", "::ffff:128.0.0.1"})
        EXPECT_FALSE(HostAddress::isLoopback(QString::fromUtf8(text))) << text;
}
