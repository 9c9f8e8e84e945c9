/*
 * Checks the service that runs the bundled server as a child process: how it finds the runtime and
 * the server folder, which variables and settings file it prepares, and when it launches, stops
 * and restarts the child. The base fixture lays out an installed app in a temporary home and
 * points the path and host name lookups at it. On top of that, one fixture swaps in a fake
 * launcher, so the tests play the system's part: after start() they report the launch, the refusal
 * or the exit themselves. The other runs a real shell script as the runtime. Both keep time on a
 * manual clock, so a delayed start happens only when a test advances it.
 */
#include "app/BuiltInService.h"

#include "platform/AppPaths.h"
#include "platform/HostInfo.h"
#include "platform/KeyValueStore.h"
#include "support/FakeProcessLauncher.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as empty, which lets the waits below poll a log before the
// child has created it.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion inside returns from this helper only; the calling test carries on with the failure
// recorded.
void writeOwnerFile(const QString& path, const QByteArray& bytes,
                    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // Set explicitly after writing, because a new file's mode depends on the umask and an existing
    // file would keep its old one.
    QFile::setPermissions(path, mode);
}

// The permission bits of a file or folder, as the system keeps them.
int modeOf(const QString& path)
{
    struct stat st
    {
    };
    // The mask drops the file type and keeps the permission bits, so a private file compares as
    // 0600. A failed lookup gives -1, which no real mode can equal.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QFileDevice::Permissions ownerOnly()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

// The owner's execute bit is the part that matters: without it the runtime counts as absent.
constexpr auto kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A temporary home with an installed app: bin/node (a script) and share/dunmere/homebase.
class BundleFixture : public ::testing::Test
{
protected:
    // The lookups are redirected for each test, since they point into that test's own home.
    void SetUp() override
    {
        m_bin = m_home.path() + QStringLiteral("/app/bin");
        m_server = m_home.path() + QStringLiteral("/app/share/dunmere/homebase");
        writeRuntime(QByteArrayLiteral("#!/bin/sh\nexit 0\n"));
        writeOwnerFile(m_server + QStringLiteral("/src/index.js"), "// server\n");
        AppPaths::setExecutableDirForTesting(m_bin);
        // The value is quoted and holds an apostrophe; the launch test expects it as NAME without
        // the outer quotes and with the apostrophe kept.
        writeOwnerFile(m_home.path() + QStringLiteral("/machine-info"), "PRETTY_HOSTNAME=\"Ada's Desk\"\n");
        HostInfo::setMachineInfoPathForTesting(m_home.path() + QStringLiteral("/machine-info"));
    }

    void writeRuntime(const QByteArray& script)
    {
        writeOwnerFile(m_bin + QStringLiteral("/node"), script, kExecutable);
    }
    // A stored vault path is what lets start() go ahead. Nothing here creates the folder it names,
    // so the tests expect a launch from the setting alone.
    void setVault(const QString& path = QStringLiteral("/home/ada/Notes"))
    {
        KeyValueStore::standard().setValue(QStringLiteral("vaultPath"), path);
    }
    QString envPath() const { return BuiltInService::dataDirectory() + QStringLiteral("/.env"); }

    TempHome m_home;
    QString m_bin;
    QString m_server;
};

class BuiltInServiceTest : public BundleFixture
{
protected:
    void SetUp() override
    {
        BundleFixture::SetUp();
        ProcessLauncher::setShared(&m_launcher);
    }
    // The shared launcher is a member of this fixture, so the pointer to it is cleared before the
    // member is destroyed.
    void TearDown() override { ProcessLauncher::setShared(nullptr); }

    // Starts and reports the launch as successful.
    FakeChildProcess* startRunning(BuiltInService& service)
    {
        // Compared with the count before the call, so the helper also works later in a test: after
        // a refused launch it expects the count to go from 1 to 2.
        const qsizetype before = m_launcher.startCount();
        service.start();
        EXPECT_EQ(m_launcher.startCount(), before + 1);
        FakeChildProcess* child = m_launcher.lastChild();
        if (child)
            child->markStarted();
        return child;
    }

    // Back-off and restart delays are measured on this clock, so ten minutes of server time cost
    // the test nothing.
    ScopedManualScheduler m_clock;
    FakeProcessLauncher m_launcher;
};

} // namespace

TEST_F(BundleFixture, IsBundledNeedsAnExecutableRuntimeAndTheServerScript)
{
    EXPECT_TRUE(BuiltInService::isBundled());
    EXPECT_EQ(BuiltInService::nodeExecutable(), m_bin + QStringLiteral("/node"));
    EXPECT_EQ(BuiltInService::serverFolder(), QDir::cleanPath(m_server));

    QFile::setPermissions(m_bin + QStringLiteral("/node"), ownerOnly());
    EXPECT_FALSE(BuiltInService::isBundled()) << "a runtime that is not executable is absent";
    // Put back so that the last isBundled() below can fail only because of the missing script.
    QFile::setPermissions(m_bin + QStringLiteral("/node"), kExecutable);

    QFile::remove(m_server + QStringLiteral("/src/index.js"));
    EXPECT_FALSE(BuiltInService::serverFolder().has_value()) << "a server folder without src/index.js";
    EXPECT_FALSE(BuiltInService::isBundled());
}

TEST_F(BuiltInServiceTest, CreationMakesThePrivateDataFolderAndStartsNothing)
{
    BuiltInService service;
    EXPECT_EQ(service.dataDir(), m_home.dataHome() + QStringLiteral("/Tarnvale Home Base"));
    EXPECT_TRUE(QFileInfo(service.dataDir()).isDir());
    EXPECT_EQ(modeOf(service.dataDir()), 0700);
    EXPECT_FALSE(service.running());
    EXPECT_FALSE(service.lastExit());
    // In seconds: the first unplanned exit waits 1000 ms.
    EXPECT_EQ(service.backoff(), 1.0);
    EXPECT_EQ(m_launcher.startCount(), 0);
}

TEST_F(BuiltInServiceTest, StartWithoutAVaultDoesNothingAtAll)
{
    BuiltInService service;
    // The vault is checked before the settings file is written, and giving up here leaves no note,
    // unlike a launch that was tried and refused.
    service.start();
    EXPECT_EQ(m_launcher.startCount(), 0);
    EXPECT_FALSE(QFile::exists(envPath())) << "not even the settings file is touched";
    EXPECT_FALSE(service.lastExit());
    EXPECT_FALSE(service.running());
}

TEST_F(BuiltInServiceTest, StartWithoutRuntimeOrServerDoesNothing)
{
    setVault();
    BuiltInService service;
    QFile::remove(m_bin + QStringLiteral("/node"));
    service.start();
    // The runtime is back before the script goes, so each of the two starts lacks exactly one
    // piece.
    writeRuntime("#!/bin/sh\n");
    QFile::remove(m_server + QStringLiteral("/src/index.js"));
    service.start();
    EXPECT_EQ(m_launcher.startCount(), 0);
    EXPECT_FALSE(service.lastExit());
    EXPECT_FALSE(QFile::exists(envPath()));
}

TEST_F(BuiltInServiceTest, LaunchRunsTheRuntimeWithExactlyElevenVariables)
{
    // The space shows that the path reaches the child as it stands, with no quoting or splitting.
    setVault(QStringLiteral("/home/ada/My Notes"));
    BuiltInService service;
    service.start();
    ASSERT_EQ(m_launcher.startCount(), 1);
    const ProcessSpec spec = m_launcher.lastChild()->spec();
    EXPECT_EQ(spec.program, m_bin + QStringLiteral("/node"));
    EXPECT_EQ(spec.arguments, QStringList{QDir::cleanPath(m_server) + QStringLiteral("/src/index.js")});
    EXPECT_EQ(spec.workingDirectory, QDir::cleanPath(m_server));
    EXPECT_EQ(spec.logFile, service.dataDir() + QStringLiteral("/home-base.log"));

    const QString home = m_home.path();
    // The maps are compared whole, so one variable too many fails as surely as one missing or
    // wrong. USER depends on who runs the tests, so it is copied from the launch itself and only
    // checked for not being empty further down.
    const QMap<QString, QString> expected{
        {QStringLiteral("HOME"), home},
        {QStringLiteral("USER"), spec.environment.value(QStringLiteral("USER"))},
        {QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8")},
        {QStringLiteral("PATH"), home + QStringLiteral("/.local/bin:") + home +
                                     QStringLiteral("/.claude/local:/opt/homebrew/bin:/usr/local/bin:/usr/"
                                                    "bin:/bin:/usr/sbin:/sbin")},
        {QStringLiteral("TARNVALE_DATA"), service.dataDir()},
        {QStringLiteral("VAULT_PATH"), QStringLiteral("/home/ada/My Notes")},
        {QStringLiteral("LIVE_FEEDS"), QStringLiteral("0")},
        {QStringLiteral("PORT"), QStringLiteral("8788")},
        {QStringLiteral("BIND"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("NAME"), QStringLiteral("Ada's Desk")},
        {QStringLiteral("TARNVALE_PARENT_PID"), QString::number(QCoreApplication::applicationPid())},
    };
    EXPECT_EQ(spec.environment, expected);
    EXPECT_FALSE(spec.environment.value(QStringLiteral("USER")).isEmpty());

    // Not running until the system reports the launch.
    EXPECT_FALSE(service.running());
    m_launcher.lastChild()->markStarted();
    EXPECT_TRUE(service.running());
    EXPECT_FALSE(service.lastExit());
}

TEST_F(BuiltInServiceTest, PortComesFromTheStoredIntegerWith8788BelowOne)
{
    setVault();
    // No value means the key is removed before the check. Stored 0 and -3 both fall back to 8788,
    // while 9000 is passed on.
    const struct
    {
        std::optional<qint64> stored;
        const char* port;
    } cases[] = {{std::nullopt, "8788"}, {0, "8788"}, {-3, "8788"}, {9000, "9000"}};
    for (const auto& c : cases) {
        if (c.stored)
            KeyValueStore::standard().setValue(QStringLiteral("port"), *c.stored);
        else
            KeyValueStore::standard().remove(QStringLiteral("port"));
        // The environment is built from the store on each call, so the loop can change the port in
        // between without a service or a launch.
        EXPECT_EQ(BuiltInService::childEnvironment(QStringLiteral("/v")).value(QStringLiteral("PORT")),
                  QString::fromLatin1(c.port));
    }
    // A port stored as text is not the integer setting.
    KeyValueStore::standard().setValue(QStringLiteral("port"), QStringLiteral("9001"));
    EXPECT_EQ(BuiltInService::childEnvironment(QStringLiteral("/v")).value(QStringLiteral("PORT")),
              QStringLiteral("8788"));
}

TEST_F(BuiltInServiceTest, NameFallsBackToTheHostNameThenMac)
{
    // The file is still there but has no PRETTY_HOSTNAME line, which is what sends the lookup on
    // to the host name.
    writeOwnerFile(m_home.path() + QStringLiteral("/machine-info"), "CHASSIS=laptop\n");
    const QString name = BuiltInService::childEnvironment(QStringLiteral("/v")).value(QStringLiteral("NAME"));
    EXPECT_EQ(name,
              QSysInfo::machineHostName().isEmpty() ? QStringLiteral("Mac") : QSysInfo::machineHostName());
}

TEST_F(BuiltInServiceTest, FirstStartWritesFreshSecretsPrivately)
{
    setVault();
    BuiltInService service;
    service.start();
    const QByteArray text = readAll(envPath());
    // Two hex digits a byte: 12 random bytes for the id, 32 for the key and 24 for the token. The
    // pattern also fixes the sorted order of the keys and the newline at the end.
    const QRegularExpression shape(
        QStringLiteral("^RELAY_ID=[0-9a-f]{24}\nRELAY_KEY=[0-9a-f]{64}\n"
                       "RELAY_URL=https://relay\\.tarnvale\\.app\nTOKEN=[0-9a-f]{48}\n$"));
    EXPECT_TRUE(shape.match(QString::fromUtf8(text)).hasMatch()) << text.constData();
    EXPECT_EQ(modeOf(envPath()), 0600);

    // The same secrets on every later start.
    const QByteArray before = readAll(envPath());
    // stop() lets go of the child, so the second start() is not turned away for already holding
    // one and goes through the settings step again.
    m_launcher.lastChild()->markStarted();
    service.stop();
    service.start();
    EXPECT_EQ(readAll(envPath()), before);
}

TEST_F(BuiltInServiceTest, RandomHexIsLowerCaseAndFresh)
{
    const auto a = BuiltInService::randomHex(24);
    const auto b = BuiltInService::randomHex(24);
    ASSERT_TRUE(a && b);
    // The argument counts bytes, not digits: 24 bytes give 48 characters.
    EXPECT_EQ(a->size(), 48);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]+$")).match(*a).hasMatch());
}

TEST_F(BuiltInServiceTest, EnsureEnvLeavesACompleteFileByteForByte)
{
    // The comment, the blank line, the unsorted keys and the missing quotes around some values
    // would not all survive a rewrite, so equal bytes mean that the file was left alone.
    const QByteArray original = "# my settings\nTOKEN=abc\n\nRELAY_URL=\"https://r.example\"\n"
                                "RELAY_ID=id1\nRELAY_KEY=k\nEXTRA=1\n";
    writeOwnerFile(envPath(), original, ownerOnly() | QFileDevice::ReadGroup);
    // The result is false here and also after the rewrite in the next test, so it does not tell
    // whether the file was written.
    EXPECT_FALSE(BuiltInService::ensureEnv());
    EXPECT_EQ(readAll(envPath()), original);
    EXPECT_EQ(modeOf(envPath()), 0640) << "permissions untouched";
}

TEST_F(BuiltInServiceTest, EnsureEnvAddsMissingKeysAndRewritesSorted)
{
    // Only RELAY_KEY is missing, and that alone causes the rewrite. The comment and the line
    // without an equals sign are dropped, the later RELAY_ID wins, the blanks around APP's value
    // go, and the quotes of RELAY_URL and the unknown ZED stay. The mode goes from 0604 to 0600.
    writeOwnerFile(
        envPath(),
        "# comment\nTOKEN=abc\nRELAY_URL=\"https://r.example/x\"\nZED=last\nRELAY_ID=old\nRELAY_ID=new\nnot "
        "a "
        "line\nAPP=  spaced\t\n",
        ownerOnly() | QFileDevice::ReadOther);
    EXPECT_FALSE(BuiltInService::ensureEnv());
    const QString text = QString::fromUtf8(readAll(envPath()));
    const QRegularExpression shape(
        QStringLiteral("^APP=spaced\nRELAY_ID=new\nRELAY_KEY=[0-9a-f]{64}\n"
                       "RELAY_URL=\"https://r.example/x\"\nTOKEN=abc\nZED=last\n$"));
    EXPECT_TRUE(shape.match(text).hasMatch()) << qPrintable(text);
    EXPECT_EQ(modeOf(envPath()), 0600);
}

TEST_F(BuiltInServiceTest, EnsureEnvTreatsBlankValuesAsMissing)
{
    // Both blank values hold white space after the equals sign, so they parse as present but empty
    // entries. They must still be filled in, while the two good values are kept.
    writeOwnerFile(envPath(), " TOKEN =\t\nRELAY_URL= \t \nRELAY_ID=keep\nRELAY_KEY=keep2\n");
    EXPECT_FALSE(BuiltInService::ensureEnv());
    const QMap<QString, QString> env = BuiltInService::readEnv();
    EXPECT_EQ(env.value(QStringLiteral("TOKEN")).size(), 48);
    EXPECT_EQ(env.value(QStringLiteral("RELAY_URL")), QStringLiteral("https://relay.tarnvale.app"));
    EXPECT_EQ(env.value(QStringLiteral("RELAY_ID")), QStringLiteral("keep"));
    EXPECT_EQ(env.value(QStringLiteral("RELAY_KEY")), QStringLiteral("keep2"));
}

TEST_F(BuiltInServiceTest, AnUnreadableSettingsFileIsNeverOverwrittenAndBlocksTheStart)
{
    setVault();
    // The byte 0xff cannot occur in UTF-8, so decoding the file has to fail.
    const QByteArray notUtf8 = "TOKEN=\xff\xfe\nRELAY_ID=x\n";
    writeOwnerFile(envPath(), notUtf8);
    BuiltInService service;
    // Writing fresh settings over a file that merely failed to decode would destroy the secrets in
    // it, so the start ends here with a note and no launch.
    service.start();
    EXPECT_EQ(m_launcher.startCount(), 0);
    EXPECT_EQ(readAll(envPath()), notUtf8);
    ASSERT_TRUE(service.lastExit());
    EXPECT_TRUE(service.lastExit()->startsWith(QStringLiteral("Could not start: ")))
        << qPrintable(*service.lastExit());
    EXPECT_TRUE(service.lastExit()->contains(QStringLiteral("UTF-8")));
    EXPECT_TRUE(BuiltInService::readEnv().isEmpty()) << "an undecodable file reads as no settings";

    // A settings "file" that cannot be read at all.
    QFile::remove(envPath());
    // A folder in the file's place cannot be read by any user, whereas a file without read
    // permission would still open for root.
    QDir().mkpath(envPath());
    service.start();
    EXPECT_EQ(m_launcher.startCount(), 0);
    EXPECT_TRUE(QFileInfo(envPath()).isDir());
    EXPECT_TRUE(service.lastExit()->startsWith(QStringLiteral("Could not start: ")));
}

TEST(BuiltInServiceEnv, ReadingRules)
{
    using Settings = QMap<QString, QString>;
    // The rows fit one procedure: skip leading equals signs, cut at the next one, and drop the
    // line if nothing follows it. So "==KEY=v" gives KEY and v, "KEY==v" keeps "=v", and "KEY="
    // disappears. Trimming comes after the cut, which is why "KEY= " stays as an empty value. It
    // takes spaces and tabs but not a carriage return.
    const struct
    {
        const char* text;
        Settings expected;
    } cases[] = {
        {"A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
        {"A=1\n\n\nA=2\n", {{"A", "2"}}},
        {"  KEY \t=\t value  \n", {{"KEY", "value"}}},
        {"KEY=\n", {}},
        {"=value\n", {}},
        {"==KEY=v\n", {{"KEY", "v"}}},
        {"KEY==v\n", {{"KEY", "=v"}}},
        {"KEY=a=b\n", {{"KEY", "a=b"}}},
        {"# A=1\n#B=2\n", {}},
        {"A=\"quoted\"\n", {{"A", "\"quoted\""}}},
        {"A=1\r\n", {{"A", "1\r"}}},
        {"no equals\n", {}},
        {"KEY= \n", {{"KEY", ""}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalHomeBase::parseEnvText(QString::fromUtf8(c.text), false), c.expected) << c.text;
    }
    // With true, quotes of both kinds are taken off the ends: "'x'" becomes x, and a pair with
    // nothing between them leaves an empty value that stays in the map. The quote inside a"b is
    // kept.
    EXPECT_EQ(LocalHomeBase::parseEnvText(QStringLiteral("A=\"'x'\"\nB=\"\"\nC='a\"b'"), true),
              (Settings{{"A", "x"}, {"B", ""}, {"C", "a\"b"}}));
}

TEST(BuiltInServiceEnv, WritingRules)
{
    // Keys sort by character code, so the upper-case A comes before a. The value x=y needs no
    // escaping, because reading cuts at the first equals sign only.
    EXPECT_EQ(LocalHomeBase::formatEnv({{"b", "2"}, {"A", "1"}, {"a", "x=y"}}),
              QByteArray("A=1\na=x=y\nb=2\n"));
    EXPECT_EQ(LocalHomeBase::formatEnv({}), QByteArray());
}

TEST_F(BuiltInServiceTest, AStartWhileAChildIsHeldDoesNothing)
{
    setVault();
    BuiltInService service;
    FakeChildProcess* child = startRunning(service);
    // Neither extra call may replace the child: the one held afterwards is still the first.
    service.start();
    service.start();
    EXPECT_EQ(m_launcher.startCount(), 1);
    EXPECT_EQ(service.process(), child);
    EXPECT_TRUE(service.running());
}

TEST_F(BuiltInServiceTest, UnplannedExitsBackOffDoublingUpTo60Seconds)
{
    setVault();
    BuiltInService service;
    startRunning(service);
    // Each wait doubles the one before; after 32 s the next would be 64 s, which the limit cuts to
    // 60 s.
    const qint64 expectedWaits[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
    int launches = 1;
    for (qint64 wait : expectedWaits) {
        // However long the server ran, the back-off is not lowered.
        m_clock->advance(10min);
        m_launcher.lastChild()->finish(3);
        EXPECT_FALSE(service.running());
        EXPECT_FALSE(service.process());
        EXPECT_EQ(service.lastExit(), QStringLiteral("Stopped (exit 3); starting again."));
        EXPECT_EQ(m_clock->msUntilNext(), wait);
        // Stops one millisecond short of the wait, so for the first round nothing is launched at
        // 999 ms and the new child appears at exactly 1000 ms.
        m_clock->advance(std::chrono::milliseconds(wait - 1));
        EXPECT_EQ(m_launcher.startCount(), launches);
        m_clock->advance(1ms);
        EXPECT_EQ(m_launcher.startCount(), ++launches);
        m_launcher.lastChild()->markStarted();
        EXPECT_TRUE(service.running());
        EXPECT_FALSE(service.lastExit()) << "a successful launch clears the note";
    }
}

TEST_F(BuiltInServiceTest, AnExitBySignalReportsTheSignalNumber)
{
    setVault();
    BuiltInService service;
    startRunning(service)->killBySignal(9);
    // The signal's own number is shown, not the 137 (128 + 9) a shell would report.
    EXPECT_EQ(service.lastExit(), QStringLiteral("Stopped (exit 9); starting again."));
}

TEST_F(BuiltInServiceTest, StopTerminatesWithoutRestartingAndCancelsAPendingStart)
{
    setVault();
    BuiltInService service;
    FakeChildProcess* child = startRunning(service);
    // The service lets go of the child as soon as it has asked it to end, so process() is already
    // empty while the child has yet to exit.
    service.stop();
    EXPECT_EQ(child->terminateRequests(), 1);
    EXPECT_TRUE(service.stopping());
    EXPECT_FALSE(service.running());
    EXPECT_FALSE(service.process());
    child->finish(0);
    m_clock->advance(5min);
    EXPECT_EQ(m_launcher.startCount(), 1);
    EXPECT_FALSE(service.lastExit()) << "an exit that was asked for leaves no note";

    // A stop while waiting for the automatic restart.
    service.start();
    m_launcher.lastChild()->markStarted();
    m_launcher.lastChild()->finish(1);
    ASSERT_EQ(m_clock->pendingCount(), 1);
    service.stop();
    // Five minutes is well past the longest back-off of 60 s, so a restart still pending would
    // have raised the count from 2.
    m_clock->advance(5min);
    EXPECT_EQ(m_launcher.startCount(), 2);
}

TEST_F(BuiltInServiceTest, ManualRestartStartsAfter800MillisecondsWithBackoffReset)
{
    setVault();
    BuiltInService service;
    startRunning(service);
    // Four unplanned exits take the back-off from 1 to 2, 4, 8 and then 16 s. Two minutes is
    // longer than each of these waits, so every round ends with a new child.
    for (int i = 0; i < 4; ++i) {
        m_launcher.lastChild()->finish(1);
        m_clock->advance(2min);
        m_launcher.lastChild()->markStarted();
    }
    ASSERT_EQ(service.backoff(), 16.0);
    FakeChildProcess* current = m_launcher.lastChild();

    // What the status object's restart does.
    service.stop();
    // The back-off is reset as a step of its own, before the restart is asked for; the last check
    // of this test depends on it.
    service.setBackoff(1.0);
    service.restart();
    const qsizetype before = m_launcher.startCount();
    m_clock->advance(799ms);
    EXPECT_EQ(m_launcher.startCount(), before);
    m_clock->advance(1ms);
    EXPECT_EQ(m_launcher.startCount(), before + 1);
    // The start made by the restart clears the stopping mark, so a later exit counts as unplanned
    // again.
    EXPECT_FALSE(service.stopping());

    // The old child's late exit report names a child that is no longer ours: ignored.
    FakeChildProcess* fresh = m_launcher.lastChild();
    fresh->markStarted();
    // 143 is 128 + 15, the usual shell code for an end by SIGTERM. Taken for the new child's exit,
    // it would drop that child and schedule another launch beside it.
    current->finish(143);
    EXPECT_EQ(service.process(), fresh);
    EXPECT_TRUE(service.running());
    EXPECT_FALSE(service.lastExit());
    m_clock->advance(5min);
    EXPECT_EQ(m_launcher.startCount(), before + 1) << "never two servers";

    // The next unplanned exit waits 1 s again.
    fresh->finish(2);
    // 1000 shows both that the reset held, as it would otherwise be 16000, and that the old
    // child's late exit did not double the wait.
    EXPECT_EQ(m_clock->msUntilNext(), 1000);
}

TEST_F(BuiltInServiceTest, AStartDuringTheWaitLaunchesAtOnceAndThePendingStartDoesNothing)
{
    setVault();
    BuiltInService service;
    startRunning(service)->finish(1);
    service.start();
    EXPECT_EQ(m_launcher.startCount(), 2);
    m_launcher.lastChild()->markStarted();
    // This passes the 1 s restart still due from the first exit; by then a child is held, so it
    // launches nothing.
    m_clock->advance(2s);
    EXPECT_EQ(m_launcher.startCount(), 2);
}

TEST_F(BuiltInServiceTest, ARefusedLaunchLeavesANoteAndNothingRetries)
{
    setVault();
    BuiltInService service;
    service.start();
    // The attempt counts as a launch although it was refused, so the count stays 1. Unlike an
    // unplanned exit, a refusal schedules no new start.
    m_launcher.lastChild()->failStart(QStringLiteral("Permission denied"));
    EXPECT_EQ(service.lastExit(), QStringLiteral("Could not start: Permission denied"));
    EXPECT_FALSE(service.running());
    EXPECT_FALSE(service.process());
    m_clock->advance(10min);
    EXPECT_EQ(m_launcher.startCount(), 1);

    // The next start tries again and a successful launch clears the note.
    startRunning(service);
    EXPECT_FALSE(service.lastExit());
}

// A real child: a shell script standing in for the runtime.
class BuiltInServiceProcessTest : public BundleFixture
{
protected:
    void SetUp() override
    {
        BundleFixture::SetUp();
        // The script records the environment it was started with, one variable a line, and its
        // ignored signals before it prints "started". The exit-once marker is removed before
        // leaving, so only one child exits by itself. The sleep runs in the background under wait
        // because a shell runs a trap only after a foreground command ends; this way SIGTERM is
        // answered at once.
        writeRuntime(QByteArrayLiteral(R"(#!/bin/sh
tr '\0' '\n' < /proc/$$/environ > "$TARNVALE_DATA/env.txt"
grep SigIgn /proc/$$/status > "$TARNVALE_DATA/signals.txt"
echo "started $1"
if [ -e "$TARNVALE_DATA/exit-once" ]; then
  rm -f "$TARNVALE_DATA/exit-once"
  echo "leaving by itself" >&2
  exit 7
fi
trap 'kill $pid 2>/dev/null; echo "terminated"; exit 0' TERM
sleep 600 &
pid=$!
echo "ready"
wait $pid
)"));
        // No fake launcher here: with none set, start() runs the script as a real process.
        ProcessLauncher::setShared(nullptr);
    }
    void TearDown() override { ProcessLauncher::setShared(nullptr); }

    // The child runs in real time, but the back-off does not: the test waits for the process and
    // then advances this clock for the restart.
    ScopedManualScheduler m_clock;
};

TEST_F(BuiltInServiceProcessTest, RunsRestartsAndStopsARealChild)
{
    setVault();
    BuiltInService service;
    const QString data = service.dataDir();
    const QString log = BuiltInService::logFilePath();
    writeOwnerFile(data + QStringLiteral("/exit-once"), "");

    // The first child leaves by itself; the next starts after the 1 s back-off.
    service.start();
    ASSERT_TRUE(waitUntil([&] { return service.lastExit().has_value(); }));
    EXPECT_EQ(service.lastExit(), QStringLiteral("Stopped (exit 7); starting again."));
    EXPECT_EQ(m_clock->msUntilNext(), 1000);
    m_clock->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return service.running(); }));
    // running() may turn true before the script has written anything. The second "started" comes
    // after env.txt and signals.txt are written, so from here on both files hold the second
    // child's values.
    ASSERT_TRUE(waitUntil([&] { return readAll(log).count("started") == 2; }));

    // Exactly the eleven variables, nothing inherited from the test's own environment.
    const QStringList lines =
        QString::fromUtf8(readAll(data + QStringLiteral("/env.txt"))).split(u'\n', Qt::SkipEmptyParts);
    QStringList names;
    for (const QString& line : lines)
        names.append(line.section(u'=', 0, 0));
    // The order of variables in an environment means nothing, so the names are sorted before they
    // are compared.
    names.sort();
    EXPECT_EQ(names, (QStringList{"BIND", "HOME", "LANG", "LIVE_FEEDS", "NAME", "PATH", "PORT",
                                  "TARNVALE_DATA", "TARNVALE_PARENT_PID", "USER", "VAULT_PATH"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("VAULT_PATH=/home/ada/Notes")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TARNVALE_DATA=") + data));
    // Ignored signals are inherited through exec, so an empty mask shows that none ignored by the
    // parent process reached the child.
    EXPECT_EQ(readAll(data + QStringLiteral("/signals.txt")).trimmed(),
              QByteArray("SigIgn:\t0000000000000000"));

    // Output and errors of both children are appended to one private log.
    const QByteArray before = readAll(log);
    EXPECT_EQ(before.count("started "), 2);
    EXPECT_TRUE(before.contains("leaving by itself"));
    EXPECT_EQ(modeOf(log), 0600);

    // Stop sends SIGTERM and nothing restarts.
    ASSERT_TRUE(waitUntil([&] { return readAll(log).contains("ready"); }));
    // The script prints "ready" only after its trap is set. Sent earlier, SIGTERM could end the
    // shell without the "terminated" line awaited below.
    service.stop();
    EXPECT_FALSE(service.running());
    ASSERT_TRUE(waitUntil([&] { return readAll(log).contains("terminated"); }));
    m_clock->advance(2min);
    // Lets reports already queued, such as the child's exit, reach the service before the checks
    // that nothing was started again.
    QCoreApplication::processEvents();
    EXPECT_EQ(readAll(log).count("started "), 2);
    EXPECT_FALSE(service.running());
}
