/*
 * Tests HomeBaseStatus against a fake server, process launcher and service manager, with a clock
 * that moves only when a test moves it. The fixture puts the fakes in place first, because a
 * status object settles its mode when it is constructed; settings, service and bundle therefore
 * have to be ready before that line in a test. A test then either calls the fixture's poll helper,
 * which refreshes at once, or advances the clock so that the object's own timer polls. Replies
 * travel through the event loop, so results are awaited rather than read straight after a clock
 * step. The static readers for token, port and relay id need no status object and look at their
 * sources again on a later call.
 */
#include "app/HomeBaseStatus.h"

#include "app/BuiltInService.h"
#include "platform/AppPaths.h"
#include "platform/HostInfo.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/FakeProcessLauncher.h"
#include "support/FakeServiceManager.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The unknown key "x" is there to show that extra fields do not spoil the answer.
const QByteArray kAbout =
    R"({"name":"Studio","relay":{"url":"wss://r.example","id":"abc","connected":true},"x":1})";
// Only "One" and "Four" count as active: the activity is compared with its case, so "Working" does
// not match, and a chat without an activity is still listed but not active.
const QByteArray kSessions =
    R"({"sessions":[{"title":"One","activity":"working"},{"title":"Two","activity":"Working"},)"
    R"({"title":"Three"},{"title":"Four","activity":"permission"},{"title":"Five","activity":"idle"}]})";

// Shared state for the tests: a temporary home plus the fakes. With nothing further set up it
// gives built-in mode, no vault and no bundled server.
class HomeBaseStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProcessLauncher::setShared(&m_launcher);
        ServiceManager::setShared(&m_services);
        // Built-in mode takes its port from this setting, which is how its requests arrive at the
        // fake server.
        KeyValueStore::standard().setValue(QStringLiteral("port"), qint64(m_server.port()));
        // The name holds a space and an apostrophe on purpose: the pairing links must encode the
        // first and keep the second.
        writeTestFile(m_home.path() + QStringLiteral("/machine-info"), "PRETTY_HOSTNAME=\"Ada's Desk\"\n");
        HostInfo::setMachineInfoPathForTesting(m_home.path() + QStringLiteral("/machine-info"));
    }
    // The shared pointers refer to members of this fixture, so they are cleared before those
    // members are destroyed.
    void TearDown() override
    {
        ProcessLauncher::setShared(nullptr);
        ServiceManager::setShared(nullptr);
    }

    // A runtime and a server beside a stand-in executable, so the supervisor launches (a fake
    // child).
    void installBundle()
    {
        const QString bin = m_home.path() + QStringLiteral("/app/bin");
        writeTestFile(bin + QStringLiteral("/node"), "#!/bin/sh\n");
        QFile::setPermissions(bin + QStringLiteral("/node"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // The script's place is relative to the executable's folder: from app/bin up one level and
        // down into app/share.
        writeTestFile(m_home.path() + QStringLiteral("/app/share/dunmere/homebase/src/index.js"), "");
        AppPaths::setExecutableDirForTesting(bin);
    }
    // Call this before constructing a status if the server is to be started at creation; without a
    // vault, built-in mode counts as not set up and sends nothing.
    void setVault()
    {
        KeyValueStore::standard().setValue(QStringLiteral("vaultPath"), QStringLiteral("/notes"));
    }
    // Replaces the whole file. The readers pick up the new text on their next call, so an existing
    // status object can be kept.
    void writeBuiltInEnv(const QByteArray& text) { writeTestFile(LocalHomeBase::builtInEnvPath(), text); }
    void serve(const QByteArray& about = kAbout, const QByteArray& sessions = kSessions)
    {
        m_server.reply("GET", "/about", FakeReply::ok(about));
        m_server.reply("GET", "/sessions", FakeReply::ok(sessions));
    }
    // A status object in external mode, reaching the fake server through the service's PORT.
    void useExternal(QMap<QString, QString> env = {})
    {
        // With no mode stored, an installed service is what selects external mode. An already
        // constructed status keeps the mode it has.
        m_services.setInstalled(true);
        // A caller's own PORT wins, which lets a test pass a malformed one.
        if (!env.contains(QStringLiteral("PORT")))
            env.insert(QStringLiteral("PORT"), QString::number(m_server.port()));
        m_services.setEnvironment(env);
    }
    // Runs one refresh to its end without touching the manual clock. The assertion returns from
    // this helper only, so after a timeout the calling test still goes on to its own checks.
    static void poll(HomeBaseStatus& status)
    {
        bool done = false;
        status.refresh([&done] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // Declared first, so the temporary home is constructed before the fakes and destroyed after
    // them.
    TempHome m_home;
    ScopedManualScheduler m_clock;
    FakeProcessLauncher m_launcher;
    FakeServiceManager m_services;
    FakeHomeBase m_server;
};

} // namespace

TEST_F(HomeBaseStatusTest, ModeStoredOrDecidedByTheUserService)
{
    // A stored mode counts only when it matches exactly. "External" and "other" are not
    // recognised, so the service decides: not installed gives builtIn for the first, installed
    // gives external for the second.
    const struct
    {
        const char* stored;
        bool installed;
        HomeBaseStatus::Mode expected;
    } cases[] = {
        {nullptr, false, HomeBaseStatus::Mode::builtIn},
        {nullptr, true, HomeBaseStatus::Mode::external},
        {"builtIn", true, HomeBaseStatus::Mode::builtIn},
        {"external", false, HomeBaseStatus::Mode::external},
        {"External", false, HomeBaseStatus::Mode::builtIn},
        {"other", true, HomeBaseStatus::Mode::external},
    };
    for (const auto& c : cases) {
        // The cases share one store, so a case without a stored mode must remove what the case
        // before it left.
        if (c.stored)
            KeyValueStore::standard().setValue(QStringLiteral("mode"), QString::fromLatin1(c.stored));
        else
            KeyValueStore::standard().remove(QStringLiteral("mode"));
        m_services.setInstalled(c.installed);
        EXPECT_EQ(HomeBaseStatus::detectMode(), c.expected) << (c.stored ? c.stored : "none") << c.installed;
    }
}

TEST_F(HomeBaseStatusTest, CreationDecidesTheModeOnceAndStartsTheServerWhenAVaultIsSet)
{
    {
        HomeBaseStatus status;
        EXPECT_EQ(status.mode(), HomeBaseStatus::Mode::builtIn);
        EXPECT_EQ(HomeBaseStatus::current(), &status);
        EXPECT_FALSE(status.reachable());
        EXPECT_EQ(status.name(), QStringLiteral("Home base"));
        // No poll has run yet, so there is neither an answer nor a problem to report.
        EXPECT_FALSE(status.lastProblem());
        EXPECT_EQ(status.root(), m_home.path() + QStringLiteral("/FarcallMac"));
        EXPECT_EQ(status.externalLog(), m_home.stateHome() + QStringLiteral("/farcall-mac.log"));
        // The service is not bundled in this home, so nothing is launched either way.
        EXPECT_EQ(m_launcher.startCount(), 0);
        // A fresh detectMode() would now say external; the object keeps the mode it found at
        // construction.
        m_services.setInstalled(true);
        EXPECT_EQ(status.mode(), HomeBaseStatus::Mode::builtIn) << "never changes afterwards";
    }
    // The inner scope has ended, so this checks that destroying the object also withdraws it as
    // the current one.
    EXPECT_EQ(HomeBaseStatus::current(), nullptr);
}

TEST_F(HomeBaseStatusTest, NotSetUpMakesNoRequestUntilAVaultIsChosen)
{
    // The server could answer, so an empty request list below proves that nothing was asked, not
    // that asking failed.
    serve();
    HomeBaseStatus status;
    EXPECT_TRUE(status.notSetUp());
    // Runs the first poll, which is queued at construction. It ends with a problem text and no
    // request, because no vault is set.
    m_clock->runDue();
    EXPECT_FALSE(status.reachable());
    EXPECT_EQ(status.lastProblem(), QStringLiteral("Not set up yet."));
    EXPECT_TRUE(m_server.requests().isEmpty());

    // Created after the first poll, so only changes caused by choosing the vault are counted.
    QSignalSpy changed(&status, &HomeBaseStatus::changed);
    status.useVault(QStringLiteral("/home/ada/Notes"));
    EXPECT_EQ(KeyValueStore::standard().string(QStringLiteral("vaultPath")),
              QStringLiteral("/home/ada/Notes"));
    EXPECT_FALSE(status.notSetUp());
    EXPECT_EQ(status.lastProblem(), QStringLiteral("Starting…"));
    EXPECT_GE(changed.count(), 1);

    // The regular poll is 5 s after the first; the one after choosing the folder comes at 3 s.
    m_clock->advance(2999ms);
    EXPECT_TRUE(m_server.requests().isEmpty());
    m_clock->advance(1ms);
    // The clock step only sends the request; the answer needs the event loop.
    ASSERT_TRUE(waitUntil([&] { return status.reachable(); }));
    EXPECT_FALSE(status.lastProblem());
}

// No vault is stored here, which in built-in mode would mean not set up; external mode does not
// depend on one.
TEST_F(HomeBaseStatusTest, ExternalModeIsNeverNotSetUp)
{
    useExternal();
    HomeBaseStatus status;
    EXPECT_EQ(status.mode(), HomeBaseStatus::Mode::external);
    EXPECT_FALSE(status.notSetUp());
}

TEST_F(HomeBaseStatusTest, APollReadsAboutAndSessionsWithTheToken)
{
    setVault();
    writeBuiltInEnv("TOKEN='tok'\nRELAY_ID=r\n");
    serve();
    HomeBaseStatus status;
    poll(status);
    EXPECT_TRUE(status.reachable());
    EXPECT_FALSE(status.lastProblem());
    EXPECT_EQ(status.name(), QStringLiteral("Studio"));
    ASSERT_TRUE(status.relay());
    EXPECT_EQ(*status.relay(),
              (HomeBaseStatus::Relay{QStringLiteral("wss://r.example"), QStringLiteral("abc"), true}));
    ASSERT_EQ(status.chats().size(), 5);
    QStringList active;
    for (const auto& chat : status.activeChats())
        active.append(chat.title);
    EXPECT_EQ(active, (QStringList{QStringLiteral("One"), QStringLiteral("Four")}));

    // The order matters: /about is asked first, /sessions second, and both carry the token.
    const QList<FakeRequest> requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, QByteArray("/about"));
    EXPECT_EQ(requests[1].path, QByteArray("/sessions"));
    for (const FakeRequest& r : requests)
        EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer tok")) << "quotes are stripped for the token";
}

// With no settings file the token is empty, and the header is then left out altogether instead of
// being sent with an empty value.
TEST_F(HomeBaseStatusTest, NoTokenNoAuthorizationHeader)
{
    setVault();
    serve();
    HomeBaseStatus status;
    poll(status);
    ASSERT_FALSE(m_server.requests().isEmpty());
    EXPECT_FALSE(m_server.requests().first().header("Authorization"));
}

TEST_F(HomeBaseStatusTest, SessionsFailingStillCountsAsReachable)
{
    setVault();
    m_server.reply("GET", "/about", FakeReply::ok(R"({"name":"Studio"})"));
    // Three ways for the list to fail: an error status, a body that is not JSON, and an entry
    // without a title. A title is required, whereas a missing activity is accepted, as "Three" in
    // kSessions shows.
    const FakeReply sessionsReplies[] = {FakeReply::withStatus(500), FakeReply::ok("not json"),
                                         FakeReply::ok(R"({"sessions":[{"activity":"working"}]})")};
    for (const FakeReply& reply : sessionsReplies) {
        m_server.reply("GET", "/sessions", reply);
        // A new object for each reply, since a status keeps the chats of an earlier successful
        // poll.
        HomeBaseStatus status;
        poll(status);
        EXPECT_TRUE(status.reachable());
        EXPECT_FALSE(status.lastProblem());
        EXPECT_TRUE(status.chats().isEmpty());
        EXPECT_FALSE(status.relay());
    }
}

TEST_F(HomeBaseStatusTest, ProblemsInExternalMode)
{
    useExternal();
    // 401 has its own text, and other statuses are reported by number, even 204, which is a
    // success in HTTP but brings no data. With 200 the body must hold a name; a relay may be
    // absent, but one that is present must be complete, and {"url":"u"} lacks the id and the
    // connected flag.
    const struct
    {
        FakeReply reply;
        QString problem;
    } cases[] = {
        {FakeReply::withStatus(401), QStringLiteral("The token was refused.")},
        {FakeReply::withStatus(204), QStringLiteral("It answered 204.")},
        {FakeReply::withStatus(503, "down"), QStringLiteral("It answered 503.")},
        {FakeReply::ok(R"({"nom":"x"})"),
         QStringLiteral("The data couldn’t be read because it isn’t in the correct format.")},
        {FakeReply::ok(R"({"name":"x","relay":{"url":"u"}})"),
         QStringLiteral("The data couldn’t be read because it isn’t in the correct format.")},
    };
    for (const auto& c : cases) {
        m_server.reply("GET", "/about", c.reply);
        HomeBaseStatus status;
        poll(status);
        EXPECT_FALSE(status.reachable());
        EXPECT_EQ(status.lastProblem(), c.problem);
    }
}

// A failed poll changes only the reachability and the problem. Name, relay and chats stay as the
// last good answer left them, so a display does not go blank when the server stops.
TEST_F(HomeBaseStatusTest, AServerThatGoesAwayKeepsItsLastNameRelayAndChats)
{
    useExternal();
    serve();
    HomeBaseStatus status;
    poll(status);
    ASSERT_TRUE(status.reachable());
    m_server.stop();
    poll(status);
    EXPECT_FALSE(status.reachable());
    EXPECT_EQ(status.lastProblem(), QStringLiteral("Not running."));
    EXPECT_EQ(status.name(), QStringLiteral("Studio"));
    EXPECT_TRUE(status.relay());
    EXPECT_EQ(status.chats().size(), 5);
    EXPECT_EQ(status.activeChats().size(), 2);
}

TEST_F(HomeBaseStatusTest, BuiltInProblemsFollowTheSupervisor)
{
    installBundle();
    setVault();
    // With nothing listening, each poll below fails the same way, so the differences in the
    // problem text come from the supervisor's state alone.
    m_server.stop();

    HomeBaseStatus status;
    ASSERT_EQ(m_launcher.startCount(), 1) << "started at creation because a vault is set";
    poll(status);
    EXPECT_EQ(status.lastProblem(), QStringLiteral("Starting…")) << "launched but not yet running";

    m_launcher.lastChild()->markStarted();
    poll(status);
    EXPECT_EQ(status.lastProblem(), QStringLiteral("Not running.")) << "running but not yet listening";

    // The child's exit code appears in the text: finish(1) gives "exit 1".
    m_launcher.lastChild()->finish(1);
    poll(status);
    EXPECT_EQ(status.lastProblem(), QStringLiteral("Stopped (exit 1); starting again."));
}

TEST_F(HomeBaseStatusTest, PollsEveryFiveSecondsAfterTheLastPollEnded)
{
    useExternal();
    serve();
    HomeBaseStatus status;
    EXPECT_TRUE(m_server.requests().isEmpty()) << "the first poll waits until the main thread is free";
    m_clock->runDue();
    // One poll makes two requests, /about and /sessions, so two polls make four.
    ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() == 2; }));
    // The server sees a request before the status has handled its reply. The single pending timer
    // shows that the poll has ended and the next one is set, so the clock can be read.
    ASSERT_TRUE(waitUntil([&] { return m_clock->pendingCount() == 1; }));
    EXPECT_EQ(m_clock->msUntilNext(), 5000);
    m_clock->advance(4999ms);
    // Gives a request sent too early the chance to arrive, so that the unchanged count means
    // something.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_server.requests().size(), 2);
    m_clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() == 4; }));
}

// The bad port text surfaces as an ordinary failed poll: the completion callback still runs, or
// poll() would time out, and the problem names the offending text.
TEST_F(HomeBaseStatusTest, AnInvalidPortFailsLikeAnyRequest)
{
    useExternal({{QStringLiteral("PORT"), QStringLiteral("80a")}});
    HomeBaseStatus status;
    poll(status);
    EXPECT_FALSE(status.reachable());
    ASSERT_TRUE(status.lastProblem());
    EXPECT_TRUE(status.lastProblem()->contains(QStringLiteral("80a")));
}

TEST_F(HomeBaseStatusTest, ExternalReadersPreferTheServiceThenTheFiles)
{
    const QString root = m_home.path() + QStringLiteral("/FarcallMac");
    // PORT holds only a blank here. It trims to an empty string, and that still counts as the
    // file's answer, so the default 8788 is not used.
    writeTestFile(root + QStringLiteral("/.env"), "TOKEN=\"from-env\"\nRELAY_ID='rid'\nPORT= \n");
    writeTestFile(root + QStringLiteral("/.token"), "from-token-file\n");
    m_services.setInstalled(true);
    // The service gives a token but neither port nor relay id, so those two come from the .env
    // file.
    m_services.setEnvironment({{QStringLiteral("TOKEN"), QStringLiteral("from-service")}});

    EXPECT_EQ(HomeBaseStatus::localToken(), QStringLiteral("from-service"));
    EXPECT_EQ(HomeBaseStatus::localPort(), QString()) << "the file's PORT counts whatever it holds";
    EXPECT_EQ(HomeBaseStatus::localRelayId(), QStringLiteral("rid"));

    // An empty TOKEN from the service is passed over in favour of the .env file, while its
    // RELAY_ID now wins over the file's "rid".
    m_services.setEnvironment(
        {{QStringLiteral("TOKEN"), QString()}, {QStringLiteral("RELAY_ID"), QStringLiteral("svc")}});
    EXPECT_EQ(HomeBaseStatus::localToken(), QStringLiteral("from-env"));
    EXPECT_EQ(HomeBaseStatus::localRelayId(), QStringLiteral("svc"));

    // Once its quotes are stripped the token is empty, so the search goes on to the .token file.
    // The rewrite also drops PORT and RELAY_ID.
    writeTestFile(root + QStringLiteral("/.env"), "TOKEN=''\n");
    EXPECT_EQ(HomeBaseStatus::localToken(), QStringLiteral("from-token-file")) << "trimmed of the line break";
    EXPECT_EQ(HomeBaseStatus::localPort(), QStringLiteral("8788")) << "no port anywhere";

    // With no source left, the token is an empty string but the relay id is an empty optional;
    // callers test the two differently.
    QFile::remove(root + QStringLiteral("/.token"));
    EXPECT_EQ(HomeBaseStatus::localToken(), QString());
    m_services.setEnvironment({});
    EXPECT_FALSE(HomeBaseStatus::localRelayId());
}

// No service is installed and no mode stored, so the static readers decide on built-in mode by
// themselves.
TEST_F(HomeBaseStatusTest, BuiltInReadersUseTheServersSettingsFile)
{
    // The port comes from the key-value store, where SetUp put it; token and relay id come from
    // the settings file.
    EXPECT_EQ(HomeBaseStatus::localPort(), QString::number(m_server.port()));
    KeyValueStore::standard().remove(QStringLiteral("port"));
    EXPECT_EQ(HomeBaseStatus::localPort(), QStringLiteral("8788"));
    EXPECT_EQ(HomeBaseStatus::localToken(), QString());
    EXPECT_FALSE(HomeBaseStatus::localRelayId());

    writeBuiltInEnv("TOKEN=\"t\"\nRELAY_ID=\"\"\n");
    EXPECT_EQ(HomeBaseStatus::localToken(), QStringLiteral("t"));
    EXPECT_FALSE(HomeBaseStatus::localRelayId()) << "a quoted empty value is empty";
    // Blanks outside the quotes are trimmed before the quotes are removed: " 'r1' " becomes r1.
    writeBuiltInEnv("TOKEN=\nRELAY_ID= 'r1' \n");
    EXPECT_EQ(HomeBaseStatus::localToken(), QString());
    EXPECT_EQ(HomeBaseStatus::localRelayId(), QStringLiteral("r1"));
}

TEST_F(HomeBaseStatusTest, PairingLink)
{
    const struct
    {
        const char* env;
        const char* link; // nullptr: no link
    } cases[] = {
        {"RELAY_URL=https://relay.example:8443/base/path\nRELAY_ID=abc\nTOKEN=t1\n",
         "tarnvales://pair?name=Ada's%20Desk&relay=relay.example:8443&id=abc&token=t1"},
        {"RELAY_URL=relay.example\nRELAY_ID=abc\n",
         "tarnvales://pair?name=Ada's%20Desk&relay=relay.example&id=abc"},
        {"RELAY_URL=http://r.example/\nRELAY_ID=a+b&c=d#e\nTOKEN=x y\n",
         "tarnvales://pair?name=Ada's%20Desk&relay=r.example&id=a%2Bb%26c%3Dd%23e&token=x%20y"},
        // Built-in mode reads the file as the server does, quotes kept.
        {"RELAY_URL=\"https://q.example\"\nRELAY_ID=abc\n",
         "tarnvales://pair?name=Ada's%20Desk&relay=%22https:&id=abc"},
        {"RELAY_URL=https://relay.example\nTOKEN=t\n", nullptr},
        {"RELAY_URL=https://relay.example\nRELAY_ID=\nTOKEN=t\n", nullptr},
        {"RELAY_ID=abc\n", nullptr},
    };
    // One object serves all cases and is not polled: the link is built from the settings file as
    // it stands at the call.
    HomeBaseStatus status;
    for (const auto& c : cases) {
        writeBuiltInEnv(c.env);
        const std::optional<QUrl> link = status.pairingLink();
        if (!c.link) {
            EXPECT_FALSE(link) << c.env;
            // An empty optional must not be dereferenced by the comparison below.
            continue;
        }
        ASSERT_TRUE(link) << c.env;
        // Compared fully encoded, because other forms may show some escapes as plain characters
        // and hide a difference.
        EXPECT_EQ(link->toString(QUrl::FullyEncoded), QString::fromLatin1(c.link)) << c.env;
    }

    // Encoded as a URL query item is (":" and "'" stay), "+", "&", "=" and "#" too; the query
    // decodes back to the values.
    writeBuiltInEnv("RELAY_URL=http://r.example/\nRELAY_ID=a+b&c=d#e\nTOKEN=x y\n");
    const QUrlQuery query(*status.pairingLink());
    // FullyDecoded is asked for because the default form may leave some characters
    // percent-encoded.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded), QStringLiteral("a+b&c=d#e"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), QStringLiteral("x y"));
}

TEST_F(HomeBaseStatusTest, PairingLinkInExternalModeStripsQuotes)
{
    useExternal();
    writeTestFile(m_home.path() + QStringLiteral("/FarcallMac/.env"),
                  "RELAY_URL=\"https://relay.example/x\"\nRELAY_ID='abc'\n");
    // Without a machine-info file the name falls back to the system's host name, and to the
    // status's own name if that is empty.
    HostInfo::setMachineInfoPathForTesting(m_home.path() + QStringLiteral("/no-such-file"));
    HomeBaseStatus status;
    const std::optional<QUrl> link = status.pairingLink();
    ASSERT_TRUE(link);
    const QUrlQuery query(*link);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("relay")), QStringLiteral("relay.example"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("id")), QStringLiteral("abc"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("token")));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("e2e")));
    // The host name depends on the machine running the test, so the expected value is worked out
    // here.
    const QString host = QSysInfo::machineHostName();
    EXPECT_EQ(query.queryItemValue(QStringLiteral("name")), host.isEmpty() ? status.name() : host);
}

TEST_F(HomeBaseStatusTest, RestartInBuiltInModeGoesThroughTheSupervisor)
{
    setVault();
    HomeBaseStatus status;
    // A raised value, so that the 1.0 below shows that a restart by hand resets the delay.
    status.service()->setBackoff(16);
    status.restartHomeBase();
    // The state is set by the call itself; no poll has run in between.
    EXPECT_FALSE(status.reachable());
    EXPECT_EQ(status.lastProblem(), QStringLiteral("Restarting…"));
    EXPECT_TRUE(status.service()->stopping());
    EXPECT_EQ(status.service()->backoff(), 1.0);
    EXPECT_EQ(m_services.restartCount(), 0);
}

TEST_F(HomeBaseStatusTest, RestartInExternalModeAsksTheServiceManager)
{
    useExternal();
    HomeBaseStatus status;
    // The command could not be launched at all; this is the case whose error text reaches the
    // user.
    CommandResult refused;
    refused.started = false;
    refused.error = QStringLiteral("No such file or directory");
    m_services.setRestartAnswer(refused);
    status.restartHomeBase();
    EXPECT_EQ(m_services.restartCount(), 1);
    EXPECT_EQ(status.lastProblem(), QStringLiteral("Could not restart: No such file or directory"));

    // The command did launch and then exited with 5; the status still reports a restart under way.
    CommandResult failedButLaunched;
    failedButLaunched.started = true;
    failedButLaunched.exit.code = 5;
    m_services.setRestartAnswer(failedButLaunched);
    status.restartHomeBase();
    EXPECT_EQ(status.lastProblem(), QStringLiteral("Restarting…")) << "the command's exit is not examined";
}

TEST_F(HomeBaseStatusTest, OpenLogAsksForTheModesLogFile)
{
    {
        HomeBaseStatus status;
        QSignalSpy opened(&status, &HomeBaseStatus::openFileRequested);
        status.openLog();
        ASSERT_EQ(opened.count(), 1);
        EXPECT_EQ(opened.at(0).at(0).toString(),
                  status.service()->dataDir() + QStringLiteral("/home-base.log"));
    }
    useExternal();
    HomeBaseStatus status;
    QSignalSpy opened(&status, &HomeBaseStatus::openFileRequested);
    status.openLog();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), status.externalLog());
}

TEST_F(HomeBaseStatusTest, ALaunchedServerIsAskedOftenUntilItAnswersForTwentySecondsAtMost)
{
    installBundle();
    setVault();
    m_server.stop();

    HomeBaseStatus status;
    QSignalSpy reached(&status, &HomeBaseStatus::reached);
    // Moves the clock to the next timer, waits until the poll it starts has ended and set a timer
    // again, and returns the new delay. The pending count falls when the timer fires and is back
    // at its old value once the next poll is scheduled.
    const auto nextPollAfterThisOne = [&] {
        const qsizetype before = m_clock->pendingCount();
        m_clock->advance(std::chrono::milliseconds(m_clock->msUntilNext()));
        EXPECT_TRUE(waitUntil([&] { return m_clock->pendingCount() == before; }));
        return m_clock->msUntilNext();
    };
    m_clock->runDue();
    ASSERT_TRUE(waitUntil([&] { return m_clock->pendingCount() == 1; }));
    EXPECT_EQ(m_clock->msUntilNext(), 5000) << "not launched yet";
    // The launch brings the already scheduled poll forward, from 5000 ms to 250 ms away.
    m_launcher.lastChild()->markStarted();
    EXPECT_EQ(m_clock->msUntilNext(), 250);
    const qint64 launched = m_clock->nowMs();
    // The last round starts at 19,500 ms and polls at 19,750 ms, still with 250 ms to the next.
    // The call after the loop polls at 20,000 ms, where the quick polling ends and the usual 5000
    // ms return.
    while (m_clock->nowMs() - launched < 19'750)
        ASSERT_EQ(nextPollAfterThisOne(), 250);
    EXPECT_EQ(nextPollAfterThisOne(), 5000);
    EXPECT_FALSE(status.reachable());
    EXPECT_EQ(reached.count(), 0);
}
