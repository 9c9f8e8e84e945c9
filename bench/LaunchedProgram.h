#pragma once

// What the benchmarks that launch real programs share: a throw-away home to launch them in, and a
// launch with the descriptor the programs tell their progress on (DUNMERE_FIRST_FRAME_FD, always
// descriptor 3 in the child; see FirstFrameMarker).
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

// A throw-away home: its folders, and the environment that points a program at them.
class ThrowAwayHome
{
public:
    ThrowAwayHome()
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

    // This process's environment with the home's folders in place of the user's, the xcb platform
    // and the marker's descriptor.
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
            if (!replaced && entry.rfind("DUNMERE_FIRST_FRAME_FD=", 0) != 0 &&
                entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
                env.push_back(entry);
        }
        for (const auto& [name, value] : own)
            env.push_back(std::string(name) + '=' + value.toStdString());
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("DUNMERE_FIRST_FRAME_FD=3");
        return env;
    }

    // Points this process's own stores at the home, to write what a program will find there.
    void useHere() const
    {
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
    }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_run{QDir(QStringLiteral("/dev/shm")).exists()
                            ? QStringLiteral("/dev/shm/dunmere-bench-XXXXXX")
                            : QDir::tempPath() + QStringLiteral("/run-XXXXXX")};
};

// A launched program and the read end of its marker's descriptor.
struct Launched
{
    pid_t pid = 0;
    int marker = -1;
};

// Starts program with env, its descriptor 3 the write end of a pipe whose read end is returned.
inline std::optional<Launched> launchMarked(const std::string& program, const std::vector<std::string>& env)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    // Well above 3, so that making the child's descriptor 3 always clears close-on-exec.
    const int readEnd = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
    const int writeEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(fds[0]);
    ::close(fds[1]);

    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, 3);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeEnd);
    if (spawned != 0) {
        ::close(readEnd);
        return std::nullopt;
    }
    return Launched{pid, readEnd};
}

// Ends a child of this process: asked to end, killed when it has not within 5 s. Its resource use.
inline rusage endChild(pid_t pid)
{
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
    return usage;
}

} // namespace bench
