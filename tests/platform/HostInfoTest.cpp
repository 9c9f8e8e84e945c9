#include "platform/HostInfo.h"

#include "support/TempHome.h"

#include <QFile>
#include <QSysInfo>

#include <gtest/gtest.h>

namespace {

TEST(HostInfo, ReadsThePrettyHostNameOfMachineInfo)
{
    struct Case
    {
        const char* content;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"PRETTY_HOSTNAME=Studio\n", QStringLiteral("Studio")},
        {"CHASSIS=laptop\nPRETTY_HOSTNAME=\"Ada's Laptop\"\nDEPLOYMENT=home\n",
         QStringLiteral("Ada's Laptop")},
        {"PRETTY_HOSTNAME='Desk \"one\"'", QStringLiteral("Desk \"one\"")},
        {"PRETTY_HOSTNAME=\"Back\\\\slash \\\"q\\\"\"", QStringLiteral("Back\\slash \"q\"")},
        {"PRETTY_HOSTNAME=Caf\xc3\xa9", QStringLiteral("Café")},
        {"# PRETTY_HOSTNAME=Commented\n", std::nullopt},
        {"PRETTY_HOSTNAME=\n", std::nullopt},
        {"PRETTY_HOSTNAME=\"\"\n", std::nullopt},
        {"ICON_NAME=computer\n", std::nullopt},
        {"", std::nullopt},
        {"PRETTY_HOSTNAME=Old\nPRETTY_HOSTNAME=New\n", QStringLiteral("New")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostInfo::prettyHostName(QByteArray(c.content)), c.expected) << c.content;
}

TEST(HostInfo, ComputerNamePrefersThePrettyNameAndFallsBackToTheHostName)
{
    TempHome home;
    const QString file = home.path() + QStringLiteral("/machine-info");
    HostInfo::setMachineInfoPathForTesting(file);
    EXPECT_EQ(HostInfo::computerName(), QSysInfo::machineHostName());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PRETTY_HOSTNAME=\"Workshop PC\"\n");
    }
    EXPECT_EQ(HostInfo::computerName(), QStringLiteral("Workshop PC"));
    EXPECT_EQ(HostInfo::homeDir(), home.path());
}

} // namespace
