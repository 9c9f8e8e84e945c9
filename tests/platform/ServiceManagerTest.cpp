/*
 * Checks how a systemd user unit is found, read and restarted without touching the real user's
 * services. Parsing is tested on unit text alone, while lookup uses a unit file written below a
 * temporary home. Restarting goes through the shared process launcher, replaced here by a fake
 * that records the command and holds back its result until the test supplies one.
 */
#include "platform/SystemdServiceManager.h"
#include "support/FakeProcessLauncher.h"

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Env = QMap<QString, QString>;

// Swaps the process-wide launcher for one scope. It doesn't own the launcher, so declare it after
// the launcher it installs: it is then destroyed first, and the shared pointer never refers to a
// dead object.
struct ScopedLauncher
{
    explicit ScopedLauncher(ProcessLauncher* launcher) { ProcessLauncher::setShared(launcher); }
    ~ScopedLauncher() { ProcessLauncher::setShared(nullptr); }
};

} // namespace

TEST(SystemdServiceManager, ReadsEnvironmentLinesAsSystemdDoes)
{
    // %h in a unit stands for the home folder, so the expected value depends on who runs the test.
    const QString home = QDir::homePath();
    struct Case
    {
        const char* name;
        QByteArray unit;
        Env expected;
    };
    // Backslashes are doubled for C++, so the parser itself sees \x41 and turns it into A, and \s
    // into a space. Neighbouring quoted pieces join into one word: 'NAME=It''s' gives Its. A bad
    // assignment is dropped alone, as A=%z leaves B=2 standing, but an open quote also loses the
    // rest of its line.
    const Case cases[] = {
        {"several to a line",
         "[Service]\nEnvironment=PORT=9000 BIND=127.0.0.1\n",
         {{"PORT", "9000"}, {"BIND", "127.0.0.1"}}},
        {"quoted assignments",
         "[Service]\nEnvironment=\"TOKEN=abc def\" 'NAME=It''s' PORT=1\n",
         {{"TOKEN", "abc def"}, {"NAME", "Its"}, {"PORT", "1"}}},
        {"quotes inside a word",
         "[Service]\nEnvironment=VAULT_PATH=\"/home/me/My Notes\"\n",
         {{"VAULT_PATH", "/home/me/My Notes"}}},
        {"escapes",
         "[Service]\nEnvironment=\"A=tab\\there\" B=\\x41\\u00e9 C=say\\s\\\"hi\\\"\n",
         {{"A", "tab\there"}, {"B", QStringLiteral("A\u00e9")}, {"C", "say \"hi\""}}},
        {"specifiers",
         "[Service]\nEnvironment=P=100%% DATA=%h/data\n",
         {{"P", "100%"}, {"DATA", home + "/data"}}},
        {"later wins, across lines",
         "[Service]\nEnvironment=TOKEN=old PORT=1\nEnvironment=TOKEN=new\n",
         {{"TOKEN", "new"}, {"PORT", "1"}}},
        {"empty assignment resets",
         "[Service]\nEnvironment=A=1\nEnvironment=\nEnvironment=B=2\n",
         {{"B", "2"}}},
        {"other sections ignored",
         "[Unit]\nEnvironment=A=1\n[Service]\nEnvironment=B=2\n[Install]\nEnvironment=C=3\n",
         {{"B", "2"}}},
        {"comments and spacing",
         "# Environment=A=1\n[Service]\n; Environment=B=2\n  Environment = C=3  \n",
         {{"C", "3"}}},
        {"invalid names skipped",
         "[Service]\nEnvironment=1A=x =y NOEQUALS GOOD=z BAD-NAME=w\n",
         {{"GOOD", "z"}}},
        {"unterminated quote ends the line",
         "[Service]\nEnvironment=A=1 \"B=2\nEnvironment=C=3\n",
         {{"A", "1"}, {"C", "3"}}},
        {"continued line", "[Service]\nEnvironment=A=1 \\\n  B=2\n", {{"A", "1"}, {"B", "2"}}},
        {"unknown specifier drops the assignment", "[Service]\nEnvironment=A=%z B=2\n", {{"B", "2"}}},
        {"empty value", "[Service]\nEnvironment=TOKEN= RELAY_ID=\"\"\n", {{"TOKEN", ""}, {"RELAY_ID", ""}}},
        {"crlf lines", "[Service]\r\nEnvironment=A=1\r\n", {{"A", "1"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemdServiceManager::parseEnvironment(c.unit), c.expected) << c.name;
}

TEST(SystemdServiceManager, FindsTheUnitOfItsLabelInTheUserConfigFolder)
{
    TempHome home;
    SystemdServiceManager manager(QStringLiteral("app.test.homebase"));
    EXPECT_EQ(manager.unitPath(),
              home.configHome() + QStringLiteral("/systemd/user/app.test.homebase.service"));
    // Without a unit file the manager reports an empty environment rather than failing.
    EXPECT_FALSE(manager.isInstalled());
    EXPECT_TRUE(manager.environment().isEmpty());

    QDir().mkpath(home.configHome() + QStringLiteral("/systemd/user"));
    QFile unit(manager.unitPath());
    ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
    // %N is the unit's name without its .service suffix, so RELAY_ID comes out as the label. This
    // shows that environment() resolves specifiers for its own unit.
    unit.write("[Unit]\nDescription=Home base\n\n[Service]\nExecStart=/usr/bin/node index.js\n"
               "Environment=\"TOKEN=t0k\" PORT=8790 RELAY_ID=%N\n");
    unit.close();
    EXPECT_TRUE(manager.isInstalled());
    EXPECT_EQ(manager.environment(),
              (Env{{"TOKEN", "t0k"}, {"PORT", "8790"}, {"RELAY_ID", "app.test.homebase"}}));

    EXPECT_EQ(SystemdServiceManager().label(), QStringLiteral("app.tarnvale.homebase"));
}

TEST(SystemdServiceManager, RestartRunsSystemctlWithAMinimalEnvironment)
{
    TempHome home;
    // Set before the restart so that a copied parent environment would show up in the recorded
    // command. The command is recorded during restart(), which is why the variable can be removed
    // straight after it.
    qputenv("DUNMERE_PRIVATE_TEST", "never passed on");
    FakeProcessLauncher launcher;
    ScopedLauncher scoped(&launcher);
    SystemdServiceManager manager(QStringLiteral("app.test.homebase"));
    QObject context;
    Captured<CommandResult> answer;
    manager.restart(&context, answer.callback());
    qunsetenv("DUNMERE_PRIVATE_TEST");

    ASSERT_EQ(launcher.commands().size(), 1);
    const ProcessSpec spec = launcher.commands().first();
    // Only the ending is compared, as the program may be given with its full path.
    EXPECT_TRUE(spec.program.endsWith(QStringLiteral("systemctl")));
    EXPECT_EQ(spec.arguments, (QStringList{QStringLiteral("--user"), QStringLiteral("restart"),
                                           QStringLiteral("app.test.homebase.service")}));
    EXPECT_FALSE(spec.environment.contains(QStringLiteral("DUNMERE_PRIVATE_TEST")));
    EXPECT_EQ(spec.environment.value(QStringLiteral("XDG_RUNTIME_DIR")), home.runtimeDir());
    EXPECT_EQ(spec.environment.value(QStringLiteral("HOME")), home.path());

    // The answer waits for the command to finish; nothing may be reported while it is still
    // running.
    EXPECT_FALSE(answer.has());
    // Stands for a program that couldn't be launched: only the error is set, and started keeps its
    // default, expected to be false below.
    CommandResult refused;
    refused.error = QStringLiteral("No such file or directory");
    launcher.completeCommand(0, refused);
    ASSERT_TRUE(answer.has());
    EXPECT_FALSE(answer->started);
    EXPECT_EQ(answer->error, QStringLiteral("No such file or directory"));
}
