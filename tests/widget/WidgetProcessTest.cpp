// Starts the real widget host executable, as the desktop's autostart would, in a temporary home.
#include "platform/LocalWidgetCenter.h"
#include "support/FakeHomeBase.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "widget/Placement.h"
#include "WidgetEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class WidgetProcessTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_host.state() != QProcess::NotRunning) {
            m_host.kill();
            m_host.waitForFinished(5000);
        }
    }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No keyring of whoever runs the tests: the token travels in the published list.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + m_home.path() + QStringLiteral("/no-bus"));
        m_host.setProcessEnvironment(environment);
        m_host.setProcessChannelMode(QProcess::ForwardedChannels);
        m_host.start(QStringLiteral(TARNVALES_WIDGET_EXECUTABLE), {});
    }

    TempHome m_home;
    FakeHomeBase m_base;
    QProcess m_host;
};

} // namespace

TEST_F(WidgetProcessTest, TheRealHostLoadsItsWidgetAndReloadsWhenTheAppAsks)
{
    m_base.reply("GET", "/sessions", FakeReply::ok(R"({"sessions":[]})"));
    m_base.reply("GET", "/usage", FakeReply::ok(R"({})"));
    WidgetEnvironment::publish({WidgetEnvironment::base("mac", m_base.port(), "list-token")});

    start();
    ASSERT_TRUE(m_host.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return m_base.requests("/sessions").size() == 1; }, 15000))
        << "the first timeline never asked for chats";
    EXPECT_EQ(m_base.requests("/sessions").first().header("Authorization"), "Bearer list-token");
    // The very first start placed the agents widget and kept it.
    EXPECT_TRUE(QFileInfo::exists(PlacementStore::path()));
    // The host shows no calendar, terminal or QR code: none of their libraries is mapped.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_host.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* unused : {"libical", "libvterm", "libqrencode"})
        EXPECT_FALSE(mapped.contains(unused)) << unused << " is mapped in the widget host";

    LocalWidgetCenter app;
    app.reloadTimelines(QStringLiteral("TarnvalesWidget"));
    ASSERT_TRUE(waitUntil([&] { return m_base.requests("/sessions").size() == 2; }, 15000))
        << "the reload did not reach the host";

    // A second start leaves the running host in charge and ends at once.
    QProcess second;
    second.setProcessEnvironment(m_host.processEnvironment());
    second.start(QStringLiteral(TARNVALES_WIDGET_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(m_host.state(), QProcess::Running);
}
