/*
 * Runs real child processes through SystemProcessLauncher and checks what they inherit, where
 * their output goes and how their end is reported. Most tests write a small shell script into a
 * TempHome, describe it in a ProcessSpec and start it; the child then leaves its findings in files
 * or in its exit code. start() returns a ChildProcess before anything has been reported, and
 * started, exited and failedToStart follow through the event loop, so connecting right after
 * start() is in time. run() is the shorter way, which collects output and exit into one result for
 * a context object.
 */
#include "platform/SystemProcessLauncher.h"

#include "FileProbe.h"

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {

// The file is closed before the path is returned, so the script is complete on disk and no longer
// open for writing when it is run. A script of the same name is overwritten. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
QString writeScript(const QString& folder, const QString& name, const QByteArray& body)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Runs a child to its end and returns its exit report.
std::optional<ProcessExit> runToExit(ProcessLauncher& launcher, const ProcessSpec& spec)
{
    // The result stays empty if no exit is reported while waiting, for instance when the program
    // could not be started. The child is not touched after the wait, because the launcher lets go
    // of it once its end is reported.
    ChildProcess* child = launcher.start(spec);
    std::optional<ProcessExit> exit;
    QObject::connect(child, &ChildProcess::exited, child, [&exit](const ProcessExit& e) { exit = e; });
    waitUntil([&] { return exit.has_value(); });
    return exit;
}

// Ignored signals and the blocked mask survive exec, so a launcher that did not reset them would
// pass them on to the child. The destructor restores what the constructor saved, and the object
// should live only as long as the launch under test.
class SignalDispositions
{
public:
    // The test process ignores and blocks signals the way an app might; children must not inherit it.
    SignalDispositions()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &m_pipe);
        sigaction(SIGTERM, &ignore, &m_term);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        pthread_sigmask(SIG_BLOCK, &blocked, &m_mask);
    }
    ~SignalDispositions()
    {
        sigaction(SIGPIPE, &m_pipe, nullptr);
        sigaction(SIGTERM, &m_term, nullptr);
        // Sets the saved mask back as a whole instead of unblocking SIGINT, which would be wrong
        // if it had been blocked before.
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }

private:
    struct sigaction m_pipe = {};
    struct sigaction m_term = {};
    sigset_t m_mask;
};

} // namespace

TEST(SystemProcessLauncher, ChildGetsExactlyItsEnvironmentFolderAndDefaultSignals)
{
    TempHome home;
    qputenv("DUNMERE_PARENT_ONLY", "must not reach the child");
    const QString out = home.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    // /proc/$$/environ holds the environment as it was when the shell was started, without
    // variables that the shell sets for itself. The tools are called by full path because the
    // child is given no PATH.
    const QString script = writeScript(home.path(), QStringLiteral("child.sh"),
                                       "/bin/cat /proc/$$/environ > \"$OUT/environ\"\n"
                                       // Read by the shell itself: while it starts a command the
                                       // shell blocks every signal for a moment, so a command that
                                       // read the shell's status could see that instead.
                                       "while IFS= read -r line; do case \"$line\" in\n"
                                       "  SigBlk:*|SigIgn:*) printf '%s\\n' \"$line\" ;;\n"
                                       "esac; done < /proc/$$/status > \"$OUT/signals\"\n"
                                       "/bin/pwd > \"$OUT/pwd\"\n");
    SystemProcessLauncher launcher;
    ProcessSpec spec;
    spec.program = script;
    // The value with "=" in it shows that only the first one separates name from value. The null
    // string still has to produce a variable, "EMPTY=", and not be left out.
    spec.environment = {{QStringLiteral("OUT"), out},
                        {QStringLiteral("TOKEN"), QStringLiteral("a b=c")},
                        {QStringLiteral("EMPTY"), QString()}};
    spec.workingDirectory = out;
    std::optional<ProcessExit> exit;
    {
        // The block ends before the first ASSERT, so the test process has its own signal handling
        // back whatever the outcome.
        SignalDispositions dispositions;
        exit = runToExit(launcher, spec);
    }
    qunsetenv("DUNMERE_PARENT_ONLY");
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (ProcessExit{0, 0}));

    // Entries in environ end with a null byte, so the split leaves an empty piece at the end.
    // Sorting keeps the check from depending on the order in which the variables were passed.
    QList<QByteArray> environ = readAll(out + QStringLiteral("/environ")).split('\0');
    environ.removeAll(QByteArray());
    std::sort(environ.begin(), environ.end());
    EXPECT_EQ(environ, (QList<QByteArray>{"EMPTY=", "OUT=" + out.toUtf8(), "TOKEN=a b=c"}));
    // Bit n - 1 stands for signal n. Had the child inherited the settings above, SigBlk would end
    // in 2 for SIGINT, and SigIgn would end in 5000 for SIGPIPE (13) and SIGTERM (15).
    EXPECT_EQ(readAll(out + QStringLiteral("/signals")),
              "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    // The temporary folder may be reached through a symbolic link, so the expected path is
    // resolved before comparing.
    EXPECT_EQ(readAll(out + QStringLiteral("/pwd")).trimmed(), QDir(out).canonicalPath().toUtf8());
}

TEST(SystemProcessLauncher, EmptyEnvironmentMeansNoVariablesAtAll)
{
    TempHome home;
    // The script exits with the size of its environment in bytes, so code 0 means that not one
    // variable was passed. An empty environment in the spec must not be read as "inherit the
    // parent's".
    const QString script =
        writeScript(home.path(), QStringLiteral("count.sh"), "exit $(/usr/bin/wc -c < /proc/$$/environ)\n");
    SystemProcessLauncher launcher;
    ProcessSpec spec;
    spec.program = script;
    const auto exit = runToExit(launcher, spec);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 0);
}

TEST(SystemProcessLauncher, OutputAndErrorsAreAppendedToTheLogWhichIsCreatedPrivate)
{
    TempHome home;
    const QString script = writeScript(home.path(), QStringLiteral("talk.sh"),
                                       "echo \"out $RUN\"\necho \"err $RUN\" >&2\necho \"out again $RUN\"\n");
    const QString log = home.path() + QStringLiteral("/home-base.log");
    SystemProcessLauncher launcher;
    ProcessSpec spec;
    spec.program = script;
    spec.logFile = log;
    // Two runs share one log. The second has to add to the first run's lines, and within a run the
    // error line has to land between the two output lines, in the order written.
    for (const char* run : {"1", "2"}) {
        spec.environment = {{QStringLiteral("RUN"), QString::fromLatin1(run)}};
        ASSERT_TRUE(runToExit(launcher, spec));
    }
    EXPECT_EQ(readAll(log), "out 1\nerr 1\nout again 1\nout 2\nerr 2\nout again 2\n");
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SystemProcessLauncher, AnUnopenableLogDoesNotStopTheLaunch)
{
    TempHome home;
    const QString marker = home.path() + QStringLiteral("/ran");
    const QString script = writeScript(home.path(), QStringLiteral("mark.sh"), "echo > \"$MARK\"\n");
    SystemProcessLauncher launcher;
    ProcessSpec spec;
    spec.program = script;
    spec.environment = {{QStringLiteral("MARK"), marker}};
    // The folder does not exist, so the log cannot be created. The marker file proves that the
    // script ran all the same.
    spec.logFile = home.path() + QStringLiteral("/no/such/folder/log");
    const auto exit = runToExit(launcher, spec);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 0);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(SystemProcessLauncher, ExitReportsCarryTheCodeOrTheSignal)
{
    TempHome home;
    struct Case
    {
        QByteArray body;
        ProcessExit expected;
    };
    // Code and signal exclude each other: a normal exit has signal 0, and a death by signal has
    // code 0. In the last case the shell catches SIGTERM and exits by itself, so the report is
    // code 3 and no signal. The loop keeps the shell alive until its trap has run.
    const Case cases[] = {
        {"exit 0\n", {0, 0}},
        {"exit 7\n", {7, 0}},
        {"kill -KILL $$\n", {0, SIGKILL}},
        {"trap 'exit 3' TERM\nkill -TERM $$\nwhile :; do :; done\n", {3, 0}},
    };
    SystemProcessLauncher launcher;
    for (const Case& c : cases) {
        ProcessSpec spec;
        spec.program = writeScript(home.path(), QStringLiteral("exit.sh"), c.body);
        const auto exit = runToExit(launcher, spec);
        ASSERT_TRUE(exit) << c.body.constData();
        EXPECT_EQ(*exit, c.expected) << c.body.constData();
        // status() folds the two into one number, the signal if there was one and otherwise the
        // code: {7, 0} gives 7 and {0, SIGKILL} gives 9.
        EXPECT_EQ(exit->status(), c.expected.signal ? c.expected.signal : c.expected.code);
    }
}

TEST(SystemProcessLauncher, TerminateSendsSigtermAndReportsTheExitLater)
{
    TempHome home;
    // With exec, sleep takes the place of the shell under the same pid, so the signal reaches it
    // directly and no second process is left behind.
    const QString script = writeScript(home.path(), QStringLiteral("wait.sh"), "exec /bin/sleep 60\n");
    SystemProcessLauncher launcher;
    ProcessSpec spec;
    spec.program = script;
    // The QPointer turns null when the child object is deleted, which is how the end of the test
    // sees that the launcher has let go of it.
    QPointer<ChildProcess> child = launcher.start(spec);
    QSignalSpy started(child.data(), &ChildProcess::started);
    QSignalSpy exited(child.data(), &ChildProcess::exited);
    ASSERT_TRUE(started.wait(5000));
    EXPECT_GT(child->pid(), 0);

    child->terminate();
    // The request returns at once; the report comes through the event loop.
    EXPECT_EQ(exited.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return exited.count() == 1; }));
    EXPECT_EQ(exited.first().first().value<ProcessExit>(), (ProcessExit{0, SIGTERM}));
    // The launcher lets go of a child once its end is reported.
    EXPECT_TRUE(waitUntil([&] { return child.isNull(); }));
}

TEST(SystemProcessLauncher, AProgramThatCannotRunFailsToStartAndNeverExits)
{
    SystemProcessLauncher launcher;
    ProcessSpec spec;
    spec.program = QStringLiteral("/nonexistent/dunmere-runtime");
    ChildProcess* child = launcher.start(spec);
    // Connecting after start() is in time: no report arrives from inside the call.
    QSignalSpy failed(child, &ChildProcess::failedToStart);
    QSignalSpy started(child, &ChildProcess::started);
    QSignalSpy exited(child, &ChildProcess::exited);
    // A program that cannot be run gives exactly one kind of report. Code that waits only for
    // exited would wait in vain here, so it has to listen to failedToStart as well.
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_FALSE(failed.first().first().toString().isEmpty());
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(exited.count(), 0);
    EXPECT_EQ(child->state(), ChildProcess::State::failed);
}

TEST(SystemProcessLauncher, AChildOutlivesItsObjectAndTheLauncher)
{
    TempHome home;
    const QString script = writeScript(home.path(), QStringLiteral("long.sh"), "exec /bin/sleep 60\n");
    auto launcher = std::make_unique<SystemProcessLauncher>();
    ProcessSpec spec;
    spec.program = script;
    ChildProcess* child = launcher->start(spec);
    QSignalSpy started(child, &ChildProcess::started);
    ASSERT_TRUE(started.wait(5000));
    const pid_t pid = pid_t(child->pid());
    ASSERT_GT(pid, 0);

    // Quitting the app must not kill (or wait for) a server it has asked to stop.
    launcher.reset();
    // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still counts as
    // existing, so when the same question fails after the SIGKILL below, the child has been reaped
    // and not just killed.
    EXPECT_EQ(::kill(pid, 0), 0);

    ::kill(pid, SIGKILL);
    // The released child is still reaped, so no zombie stays behind.
    EXPECT_TRUE(waitUntil([pid] { return ::kill(pid, 0) != 0; }));
}

TEST(SystemProcessLauncher, RunCollectsOutputAndExitOnlyForALiveContext)
{
    SystemProcessLauncher launcher;
    ProcessSpec spec;
    spec.program = QStringLiteral("/bin/sh");
    // The result holds both output streams in one text, in the order written. A started command
    // that ends with code 4 is not a success.
    spec.arguments = {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 4")};

    QObject context;
    Captured<CommandResult> result;
    launcher.run(spec, &context, result.callback());
    ASSERT_TRUE(result.wait());
    EXPECT_TRUE(result->started);
    EXPECT_EQ(result->exit, (ProcessExit{4, 0}));
    EXPECT_EQ(result->output, "out\nerr\n");
    EXPECT_FALSE(result->succeeded());

    Captured<CommandResult> missing;
    // A command that cannot be started still calls back, with started false and an error text, so
    // a caller is not left waiting.
    spec.program = QStringLiteral("/nonexistent/systemctl");
    launcher.run(spec, &context, missing.callback());
    ASSERT_TRUE(missing.wait());
    EXPECT_FALSE(missing->started);
    EXPECT_FALSE(missing->error.isEmpty());

    auto gone = std::make_unique<QObject>();
    bool called = false;
    spec.program = QStringLiteral("/bin/true");
    spec.arguments.clear();
    // The context is destroyed while this command is still under way, so its callback must be
    // dropped. The command after it uses the same program and a live context, and waiting for its
    // answer gives the dropped one time to show up if it were going to.
    launcher.run(spec, gone.get(), [&](const CommandResult&) { called = true; });
    gone.reset();
    Captured<CommandResult> after;
    launcher.run(spec, &context, after.callback());
    ASSERT_TRUE(after.wait());
    EXPECT_FALSE(called);
}
