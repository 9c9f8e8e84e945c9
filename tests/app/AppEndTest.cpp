// The app's shared services belong to the application object: they end with it, and a later one
// owns its own.
#include "support/TempHome.h"

#include <QProcess>

#include <gtest/gtest.h>

// Two application objects in turn, in one process: each ends the services made in its time, the
// last made first, while it still stands; nothing is left for the process's own end, and the
// process ends normally.
TEST(AppEndTest, SharedServicesEndWithEachApplicationObjectInOrder)
{
    TempHome home;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QStringLiteral(DUNMERE_APP_END_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(120'000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();

    QString expected;
    for (const QString& round : {QStringLiteral("1"), QStringLiteral("2")}) {
        expected += round + QStringLiteral(" app ends\n");
        for (const QString& name :
             {QStringLiteral("service manager"), QStringLiteral("url opener"), QStringLiteral("badge"),
              QStringLiteral("notification centre"), QStringLiteral("permission notifications"),
              QStringLiteral("theme watcher")})
            expected += round + QLatin1Char(' ') + name + QStringLiteral(" ended with the app\n");
    }
    expected += QStringLiteral("no notifier remains\nprocess ends\n");
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).toStdString(), expected.toStdString());
}

// The user quits while Mission Control reads the device calendar (an invitation whose rule never
// matches) and the vault (waiting for a note the cloud drive never brings down): the reads are
// given up, nobody takes their answers, and the process ends normally. A process that waited on
// either would never end.
TEST(AppEndTest, QuittingDoesNotWaitForACalendarOrVaultRead)
{
    TempHome home;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QStringLiteral(DUNMERE_APP_QUIT_PROBE), {});
    const bool ended = probe.waitForFinished(120'000);
    if (!ended)
        probe.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).toStdString(),
              "the vault read waits for its note\napp ends\nprocess ends\n");
}
