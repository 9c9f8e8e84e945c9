// A launch of the real Dunmere executable with the built-in home base, to the server's chats shown
// in the window.
//
// The app is laid out as it ships: a copy of the executable in a bundle's bin folder, the server's
// runtime beside it and the server's folder (share/dunmere/homebase, with its src/index.js) above,
// so that it finds and launches its built-in server. The runtime is a stand-in built here
// (homebase_standin): the fake home base of the tests, listening on the PORT the app gives it and
// answering /about and /sessions with five chats. Each launch is in a throw-away home of its own
// where a vault folder has been chosen and the built-in server's port is a free loopback port,
// with no chats saved from an earlier run.
//
// Timed for each launch, from the moment the app is started:
// - its first frame, by its own marker ("frame" on DUNMERE_FIRST_FRAME_FD, FirstFrameMarker);
// - the stand-in listening (it notes the monotonic clock when it does);
// - the server's chats shown: the app's marker "chats", written right after the paint pass in which
//   the chat list first shows chats of a base that answered.
// Printed: the medians and ranges of each, and of listening -> chats shown.
//
// What the stand-in leaves out: the real server's own start. It is a small native program that
// listens some tens of milliseconds after it is launched, where the real server's runtime loads
// its code first (listening about 0.7 s after launch on the machine it was timed on). That start
// is not the app's: it is printed apart as a note, with the launch to chats shown it would make.
// The stand-in also answers at once, with no vault to read and no agents to ask, and serves no
// Mission Control, so the window keeps the chat list as its root.
//
// Goal: launch to the server's chats shown <= 1.5 s (the median of the launches).
//
// Needs a display server (scripts/bench starts a private one) and, like the app, a session bus.
// --launches=N sets the number of launches (10, at least 10 for a figure to quote).
#include "Alternation.h"
#include "LaunchedProgram.h"

#include "platform/AppPaths.h"
#include "platform/KeyValueStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

using LaunchClock = std::chrono::steady_clock;

constexpr int kChatsShownWaitMs = 20'000;
// The real server's runtime listened this long after launch where it was timed; not measured here.
constexpr double kRealServerStartS = 0.7;

// The app as it ships, with the stand-in for its server's runtime.
class Bundle
{
public:
    Bundle()
    {
        const QString bin = m_dir.path() + QStringLiteral("/app/bin");
        const QString server = m_dir.path() + QStringLiteral("/app/share/dunmere/homebase/src");
        QDir().mkpath(bin);
        QDir().mkpath(server);
        QFile entry(server + QStringLiteral("/index.js"));
        m_ok = entry.open(QIODevice::WriteOnly) && place(QStringLiteral(DUNMERE_EXECUTABLE), app()) &&
               place(QStringLiteral(HOMEBASE_STANDIN_EXECUTABLE), bin + QStringLiteral("/node"));
    }

    bool ok() const { return m_ok; }
    // The executable finds the runtime and the server beside itself (its real path, not a link's).
    QString app() const { return m_dir.path() + QStringLiteral("/app/bin/Dunmere"); }

private:
    static bool place(const QString& from, const QString& to)
    {
        return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
               QFile::copy(from, to);
    }

    QTemporaryDir m_dir;
    bool m_ok = false;
};

// A loopback port that nothing listens on now.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A throw-away home where the user has chosen a vault and the built-in server has its port.
class LaunchHome : public bench::ThrowAwayHome
{
public:
    LaunchHome()
    {
        useHere();
        KeyValueStore::setStandard(nullptr);
        const QString vault = path("home") + QStringLiteral("/notes");
        QDir().mkpath(vault);
        KeyValueStore::standard().setValue(QStringLiteral("vaultPath"), vault);
        KeyValueStore::standard().setValue(QStringLiteral("port"), qint64(freePort()));
        KeyValueStore::standard().flush();
        KeyValueStore::setStandard(nullptr);
        m_serverData = AppPaths::homeBaseDataDir();
    }

    // Where the stand-in notes when it listened.
    QString listeningNote() const { return m_serverData + QStringLiteral("/standin-listening"); }

private:
    QString m_serverData;
};

struct LaunchTimes
{
    double frameS = 0;
    double listeningS = 0;
    double chatsS = 0;
    bool ok = false;
};

double secondsBetween(LaunchClock::time_point from, LaunchClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// When the stand-in listened by the monotonic clock (the steady clock's own), and its process.
std::optional<std::pair<LaunchClock::time_point, pid_t>> readListening(const QString& note)
{
    QFile file(note);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    bool nsOk = false;
    bool pidOk = false;
    const qint64 ns = fields.value(0).toLongLong(&nsOk);
    const qint64 pid = fields.value(1).toLongLong(&pidOk);
    if (!nsOk || !pidOk)
        return std::nullopt;
    return std::make_pair(LaunchClock::time_point(std::chrono::nanoseconds(ns)), pid_t(pid));
}

LaunchTimes launchOnce(const Bundle& bundle)
{
    LaunchTimes out;
    const LaunchHome home;
    const auto start = LaunchClock::now();
    const std::optional<bench::Launched> launched =
        bench::launchMarked(bundle.app().toStdString(), home.environment());
    if (!launched)
        return out;

    // The marker's lines, "frame" then "chats", as they come.
    QByteArray said;
    bool framed = false;
    bool chats = false;
    const auto deadline = start + std::chrono::milliseconds(kChatsShownWaitMs);
    while (!chats) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - LaunchClock::now());
        if (left.count() <= 0)
            break;
        pollfd wait{launched->marker, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char buffer[32];
        const ssize_t got = ::read(launched->marker, buffer, sizeof buffer);
        if (got <= 0)
            break; // the app ended or closed it without saying
        const auto at = LaunchClock::now();
        said.append(buffer, got);
        if (!framed && said.contains("frame\n")) {
            framed = true;
            out.frameS = secondsBetween(start, at);
        }
        if (said.contains("chats\n")) {
            chats = true;
            out.chatsS = secondsBetween(start, at);
        }
    }
    ::close(launched->marker);

    bench::endChild(launched->pid);
    const auto listening = readListening(home.listeningNote());
    if (listening) {
        out.listeningS = secondsBetween(start, listening->first);
        // Its own watch of the app would end it too, a quarter of a second later.
        ::kill(listening->second, SIGTERM);
    }
    if (!chats)
        std::fprintf(stderr, "bench_launch: the app showed no chats of its server within %d s%s\n",
                     kChatsShownWaitMs / 1000, listening ? "" : " (its server never listened)");
    out.ok = framed && chats && listening;
    return out;
}

struct Spread
{
    double median, low, high;
};

Spread spreadOf(const std::vector<LaunchTimes>& launches, double (*figure)(const LaunchTimes&))
{
    std::vector<double> values;
    for (const LaunchTimes& l : launches)
        values.push_back(figure(l));
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {bench::medianOf(values), *low, *high};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int launches = 10;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--launches="))
            launches = std::max(1, arg.mid(11).toInt());
    }
    const Bundle bundle;
    if (!bundle.ok()) {
        std::fputs("bench_launch: the app's bundle could not be laid out\n", stderr);
        return 1;
    }
    // Started once unmeasured, so that the first launch's cold caches count against none.
    launchOnce(bundle);

    std::vector<LaunchTimes> times;
    for (int i = 0; i < launches; ++i) {
        const LaunchTimes t = launchOnce(bundle);
        if (!t.ok)
            return 1;
        times.push_back(t);
    }

    const struct
    {
        const char* what;
        double (*figure)(const LaunchTimes&);
    } rows[] = {
        {"launch -> first frame", [](const LaunchTimes& t) { return t.frameS; }},
        {"launch -> stand-in listening", [](const LaunchTimes& t) { return t.listeningS; }},
        {"launch -> chats shown", [](const LaunchTimes& t) { return t.chatsS; }},
        {"listening -> chats shown", [](const LaunchTimes& t) { return t.chatsS - t.listeningS; }},
    };
    std::printf("%-30s %10s %10s %10s\n", "built-in server (stand-in)", "median ms", "min ms", "max ms");
    for (const auto& row : rows) {
        const Spread s = spreadOf(times, row.figure);
        std::printf("%-30s %10.1f %10.1f %10.1f\n", row.what, s.median * 1e3, s.low * 1e3, s.high * 1e3);
    }
    std::printf("\n(%d launches, each in a fresh home)\n", launches);
    const Spread afterListening = spreadOf(times, rows[3].figure);
    std::printf(
        "note: not measured here, the real server listens about %.1f s after launch; with it, launch -> "
        "chats shown would be about %.2f s\n",
        kRealServerStartS, kRealServerStartS + afterListening.median);
    bench::check("launch -> the server's chats shown, built-in server",
                 spreadOf(times, rows[2].figure).median, 1.5, "s");
    return bench::missedChecks().empty() ? 0 : 1;
}
