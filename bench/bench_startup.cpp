// The real Dunmere executable from process start to its first painted frame, beside a bare Qt app
// (a QApplication and a shown QMainWindow of the same size) on the same display, launched in turns.
// Two profiles: an empty one, and one with 200 saved chats of 200 messages each. Both programs say
// when their first frame is painted through the descriptor named by DUNMERE_FIRST_FRAME_FD; the
// peak memory of each launch comes from the kernel once it has exited.
//
// Goals: the app's first frame within 1.5 × the bare app's in both profiles, and the app's peak
// memory with 200 chats within 10 MB of its peak with the empty profile.
//
// Needs a display server (scripts/bench starts a private one) and, like the app, a session bus.
#include "Alternation.h"

#include "core/ChatHistory.h"
#include "core/Session.h"
#include "core/SessionCache.h"
#include "platform/KeyValueStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kChats = 200;
constexpr int kMessages = 200;
constexpr int kFirstFrameWaitMs = 30'000;

struct Launch
{
    double firstFrameNs = 0;
    double peakRssMb = 0;
    bool ok = false;
};

// A throw-away home: its folders, and the environment that points a program at them.
class Profile
{
public:
    Profile()
    {
        for (const char* name : {"home", "config", "data", "cache", "state"})
            QDir().mkpath(path(name));
        QFile::setPermissions(path("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The runtime folder is in memory, as a desktop session's is (/run/user/<uid>): a lock file
    // synced there costs nothing, where on a disk it would weigh on every launch.
    QString path(const char* name) const
    {
        if (qstrcmp(name, "run") == 0)
            return m_run.path();
        return m_dir.path() + u'/' + QLatin1StringView(name);
    }

    std::vector<std::string> environment() const
    {
        const std::pair<const char*, QString> own[] = {
            {"HOME", path("home")},
            {"XDG_CONFIG_HOME", path("config")},
            {"XDG_DATA_HOME", path("data")},
            {"XDG_CACHE_HOME", path("cache")},
            {"XDG_STATE_HOME", path("state")},
            {"XDG_RUNTIME_DIR", path("run")},
        };
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const bool replaced = std::any_of(std::begin(own), std::end(own), [&entry](const auto& o) {
                return entry.rfind(std::string(o.first) + '=', 0) == 0;
            });
            if (!replaced && entry.rfind("DUNMERE_FIRST_FRAME_FD=", 0) != 0)
                env.push_back(entry);
        }
        for (const auto& [name, value] : own)
            env.push_back(std::string(name) + '=' + value.toStdString());
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("DUNMERE_FIRST_FRAME_FD=3");
        return env;
    }

    // Writes the saved chats of a long-used app: the session cache and each chat's history file,
    // through the app's own stores pointed at this profile.
    void fillWithChats() const
    {
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        KeyValueStore::setStandard(nullptr);
        KeyValueStore::setGroup(nullptr);
        QList<Session> sessions;
        const QString reply = QStringLiteral("Here is what changed: the parser now keeps `line` numbers, "
                                             "and the tests cover \"quoted\" fields. ")
                                  .repeated(8);
        for (int c = 0; c < kChats; ++c) {
            Session s;
            s.baseId = QStringLiteral("this-mac");
            s.remoteId = QStringLiteral("chat-%1").arg(c);
            s.title = QStringLiteral("Fix the flaky login test, part %1").arg(c);
            s.path = QStringLiteral("/home/ada/src/billing-service");
            s.branch = QStringLiteral("fix/login-%1").arg(c);
            QList<StreamMessage> messages;
            for (int m = 0; m < kMessages; ++m)
                messages.append(
                    StreamMessage{QUuid::createUuid(),
                                  m % 2 ? MessageRole::stdout : MessageRole::stdin,
                                  reply,
                                  QDateTime::fromMSecsSinceEpoch(1'760'000'000'000 + m * 1000, Qt::UTC),
                                  {}});
            saveHistory(messages, s.chatKey());
            sessions.append(s);
        }
        SessionCache::save(sessions);
        SessionCache::flush();
        ChatHistory::flush();
        KeyValueStore::setStandard(nullptr);
        KeyValueStore::setGroup(nullptr);
    }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_run{QDir(QStringLiteral("/dev/shm")).exists()
                            ? QStringLiteral("/dev/shm/dunmere-bench-XXXXXX")
                            : QDir::tempPath() + QStringLiteral("/run-XXXXXX")};
};

// Starts program in profile, waits for its first frame, then ends it and reads its peak memory.
Launch launch(const QString& program, const Profile& profile)
{
    Launch out;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return out;
    // Well above 3, so that making the child's descriptor 3 always clears close-on-exec.
    const int readEnd = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
    const int writeEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(fds[0]);
    ::close(fds[1]);

    const std::vector<std::string> env = profile.environment();
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string exe = program.toStdString();
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, 3);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeEnd);
    if (spawned != 0) {
        ::close(readEnd);
        return out;
    }

    pollfd wait{readEnd, POLLIN, 0};
    char buffer[16];
    if (::poll(&wait, 1, kFirstFrameWaitMs) == 1 && ::read(readEnd, buffer, sizeof buffer) > 0) {
        out.firstFrameNs =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        out.ok = true;
    }
    ::close(readEnd);

    ::kill(pid, SIGTERM);
    rusage usage{};
    int status = 0;
    for (int waited = 0; ::wait4(pid, &status, WNOHANG, &usage) == 0; waited += 10) {
        if (waited >= 5000) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        ::usleep(10'000);
    }
    out.peakRssMb = double(usage.ru_maxrss) / 1024.0;
    return out;
}

const Profile& emptyProfile()
{
    static const Profile profile;
    return profile;
}

const Profile& chatProfile()
{
    static const Profile profile = [] {
        Profile p;
        p.fillWithChats();
        return p;
    }();
    return profile;
}

void startup(benchmark::State& state, const std::string& name, const Profile& appProfile)
{
    static const Profile bareProfile;
    std::vector<double> appRss;
    std::vector<double> bareRss;
    bool failed = false;
    bench::alternate(
        state, name, 1.5,
        [&] {
            const Launch l = launch(QStringLiteral(BARE_WINDOW_EXECUTABLE), bareProfile);
            failed = failed || !l.ok;
            bareRss.push_back(l.peakRssMb);
        },
        [&] {
            const Launch l = launch(QStringLiteral(DUNMERE_EXECUTABLE), appProfile);
            failed = failed || !l.ok;
            appRss.push_back(l.peakRssMb);
        });
    if (failed)
        state.SkipWithError("a program showed no frame");
    bench::note(state, name, "app_peak_rss_mb", bench::medianOf(appRss));
    bench::note(state, name, "bare_peak_rss_mb", bench::medianOf(bareRss));
}

void BM_StartupEmptyProfile(benchmark::State& state)
{
    startup(state, "startup, empty profile", emptyProfile());
}

void BM_StartupWith200Chats(benchmark::State& state)
{
    startup(state, "startup, 200 chats x 200 messages", chatProfile());
}

BENCHMARK(BM_StartupEmptyProfile)
    ->Iterations(6)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupWith200Chats)
    ->Iterations(6)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The profiles are made before any timing, and each program is started once unmeasured, so
    // that the first launch's cold caches count against neither.
    for (const Profile* p : {&emptyProfile(), &chatProfile()}) {
        launch(QStringLiteral(BARE_WINDOW_EXECUTABLE), *p);
        launch(QStringLiteral(DUNMERE_EXECUTABLE), *p);
    }
    const int rc = bench::run(argc, argv);
    const double empty = bench::medianNoted("startup, empty profile", "app_peak_rss_mb");
    const double full = bench::medianNoted("startup, 200 chats x 200 messages", "app_peak_rss_mb");
    std::printf("app peak memory: %.1f MB empty, %.1f MB with 200 chats: %+.1f MB (goal <= +10 MB) %s\n",
                empty, full, full - empty, full - empty <= 10.0 ? "" : "MISSED");
    return rc;
}
