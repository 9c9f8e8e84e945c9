// The real Dunmere executable from process start to its first painted frame, beside a floor: a plain
// chat client in Qt Widgets alone that draws what a chat client's first frame draws
// (chat_client_floor: a menu bar, a sidebar of 200 two-line chats in the app's fonts, a header and a
// composer). The bare window of before (bare_window: a shown QMainWindow of the same size, nothing
// drawn in it) is still launched and its figure printed beside, for comparison.
//
// Three profiles: empty, 200 saved chats of 200 messages each, and 2,000 saved chats (the first 200
// as before, the rest of 20 messages). For each profile the programs are launched in turns, the
// order turning each round, at least 30 times each; each round gives one paired ratio, and the
// figure printed is the median of those (not a ratio of medians). Beside it: the paired ratio of the
// processes' CPU time at their first frame, which a busy machine disturbs less than the wall clock.
// All programs say when their first frame is painted through the descriptor named by
// DUNMERE_FIRST_FRAME_FD; peak memory comes from the kernel once a program has exited.
//
// The marker fires once the program has handed its frame to the display, which may carry it out
// later. So each launch is also timed on screen, from the display's own account (DisplayFrame: the
// bench watches the program's top-level window through the DAMAGE extension, and the frame is on
// screen at the arrival of the damage report that leaves every pixel of the window drawn since it
// was mapped). That figure and its paired ratio are printed beside the marker's, with how long
// after the marker the display had the frame.
//
// Goals: with the empty profile and with 200 chats, the app's first frame within 1.25 x the floor's,
// by the marker and on screen alike; with 2,000 chats within 1.10 x its own with 200 (by the
// marker); and its peak memory with 2,000 chats within 10 MB of its peak with the empty profile.
//
// Needs a display server with the DAMAGE extension (scripts/bench starts a private one) and, like
// the app, a session bus.
// --launches=N sets the launches per program and profile (30).
#include "Alternation.h"
#include "DisplayFrame.h"
#include "LaunchedProgram.h"

#include "core/ChatHistory.h"
#include "core/Session.h"
#include "core/SessionCache.h"
#include "platform/KeyValueStore.h"

#include <QCoreApplication>
#include <QUuid>

#include <dirent.h>
#include <fstream>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int kChats = 200;
constexpr int kManyChats = 2000;
constexpr int kMessages = 200;
constexpr int kMessagesBeyond = 20;
constexpr int kFirstFrameWaitMs = 30'000;
// Once the program has marked its frame, how long the display may take to have it drawn whole.
constexpr int kOnScreenWaitMs = 5'000;

struct Launch
{
    double firstFrameNs = 0;
    double onScreenNs = 0; // the display's account: the window's first frame drawn whole
    double cpuNs = 0;      // of every thread of the process, up to its first frame
    double peakRssMb = 0;
    bool ok = false;
};

// The CPU time every thread of a process has run so far, from the scheduler's own account.
double cpuNsOf(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir)
        return 0;
    double total = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + '/' + entry->d_name + "/schedstat");
        double ns = 0;
        if (stat >> ns)
            total += ns;
    }
    ::closedir(dir);
    return total;
}

// A throw-away home, empty or holding the saved chats of a long-used app.
class Profile : public bench::ThrowAwayHome
{
public:
    // Writes the saved chats of a long-used app: the session cache and each chat's history file,
    // through the app's own stores pointed at this profile. Chats beyond the first 200 hold fewer
    // messages, which keeps the profile's files to a sensible size.
    void fillWithChats(int chats) const
    {
        useHere();
        KeyValueStore::setStandard(nullptr);
        KeyValueStore::setGroup(nullptr);
        QList<Session> sessions;
        const QString reply = QStringLiteral("Here is what changed: the parser now keeps `line` numbers, "
                                             "and the tests cover \"quoted\" fields. ")
                                  .repeated(8);
        for (int c = 0; c < chats; ++c) {
            Session s;
            s.baseId = QStringLiteral("this-mac");
            s.remoteId = QStringLiteral("chat-%1").arg(c);
            s.title = QStringLiteral("Fix the flaky login test, part %1").arg(c);
            s.path = QStringLiteral("/home/ada/src/billing-service");
            s.branch = QStringLiteral("fix/login-%1").arg(c);
            QList<StreamMessage> messages;
            for (int m = 0, count = c < kChats ? kMessages : kMessagesBeyond; m < count; ++m)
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
};

// Starts program in profile, waits for its first frame by its own marker and on the display, then
// ends it and reads its peak memory.
Launch launch(const QString& program, const Profile& profile, DisplayFrame& display)
{
    Launch out;
    const std::string exe = program.toStdString();
    display.expectLaunch();
    const auto start = std::chrono::steady_clock::now();
    const std::optional<bench::Launched> launched = bench::launchMarked(exe, profile.environment());
    if (!launched)
        return out;
    const pid_t pid = launched->pid;
    const int readEnd = launched->marker;
    display.launched(pid);

    // Both accounts of the first frame, whichever comes first; the marker's descriptor is read
    // until the program's own line is there.
    const auto sinceStart = [start](std::chrono::steady_clock::time_point at) {
        return std::chrono::duration<double, std::nano>(at - start).count();
    };
    auto deadline = start + std::chrono::milliseconds(kFirstFrameWaitMs);
    bool marked = false;
    while (!(marked && display.complete())) {
        display.readPending();
        if ((marked && display.complete()) || display.lost())
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait[2] = {{marked ? -1 : readEnd, POLLIN, 0}, {display.fd(), POLLIN, 0}};
        if (::poll(wait, 2, int(left.count())) < 0 && errno != EINTR)
            break;
        char buffer[16];
        if (!marked && (wait[0].revents & (POLLIN | POLLHUP))) {
            if (::read(readEnd, buffer, sizeof buffer) <= 0)
                break; // ended without a frame
            out.firstFrameNs = sinceStart(std::chrono::steady_clock::now());
            out.cpuNs = cpuNsOf(pid);
            marked = true;
            deadline = std::min(deadline, std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(kOnScreenWaitMs));
        }
    }
    ::close(readEnd);
    if (marked && display.complete()) {
        out.onScreenNs = sinceStart(*display.complete());
        out.ok = true;
    } else if (marked) {
        std::fprintf(stderr, "%s: the display had no window of it drawn whole within %d ms of its marker%s\n",
                     exe.c_str(), kOnScreenWaitMs, display.lost() ? " (the display was lost)" : "");
    }

    const rusage usage = bench::endChild(pid);
    out.peakRssMb = double(usage.ru_maxrss) / 1024.0;
    return out;
}

struct Program
{
    const char* name;
    QString executable;
    const Profile* profile;
    std::vector<Launch> launches;
};

// Launches each program once per round, the order turning each round. false when a program showed
// no frame.
bool launchInTurns(std::vector<Program>& programs, int rounds, DisplayFrame& display)
{
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[(round + k) % programs.size()];
            const Launch l = launch(p.executable, *p.profile, display);
            if (!l.ok) {
                std::fprintf(stderr, "%s showed no frame\n", p.name);
                return false;
            }
            p.launches.push_back(l);
        }
    }
    return true;
}

// The median of the ratios of each round's launches of a and b, by the wall clock or CPU time.
double pairedRatio(const Program& a, const Program& b, double Launch::*figure)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(a.launches.size(), b.launches.size()); ++i) {
        if (b.launches[i].*figure > 0)
            ratios.push_back(a.launches[i].*figure / (b.launches[i].*figure));
    }
    return bench::medianOf(ratios);
}

double median(const Program& p, double Launch::*figure, double scale)
{
    std::vector<double> values;
    for (const Launch& l : p.launches)
        values.push_back(l.*figure * scale);
    return bench::medianOf(values);
}

// The median of how long after a program's own marker the display had its first frame.
double afterMarkerMs(const Program& p)
{
    std::vector<double> values;
    for (const Launch& l : p.launches)
        values.push_back((l.onScreenNs - l.firstFrameNs) * 1e-6);
    return bench::medianOf(values);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 30;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--launches="))
            rounds = std::max(1, arg.mid(11).toInt());
    }
    Profile empty;
    Profile some;
    some.fillWithChats(kChats);
    Profile many;
    many.fillWithChats(kManyChats);
    static const Profile floorProfile;
    DisplayFrame display;
    if (!display.problem().empty()) {
        std::fprintf(stderr, "bench_startup: %s\n", display.problem().c_str());
        return 1;
    }
    const QString dunmere = QStringLiteral(DUNMERE_EXECUTABLE);
    const QString floor = QStringLiteral(CHAT_CLIENT_FLOOR_EXECUTABLE);
    const QString bare = QStringLiteral(BARE_WINDOW_EXECUTABLE);

    // Each program is started once unmeasured, so that the first launch's cold caches count against
    // none of them.
    for (const Profile* p : {&empty, &some, &many})
        launch(dunmere, *p, display);
    launch(floor, floorProfile, display);
    launch(bare, floorProfile, display);

    struct Row
    {
        const char* profile;
        Program app;
        std::optional<Program> fewer; // the app with 200 chats, for the 2,000 chats' ratio
    };
    std::vector<Row> rows;
    rows.push_back({"empty profile", {"Dunmere", dunmere, &empty, {}}, std::nullopt});
    rows.push_back({"200 chats", {"Dunmere", dunmere, &some, {}}, std::nullopt});
    rows.push_back(
        {"2,000 chats", {"Dunmere", dunmere, &many, {}}, Program{"Dunmere, 200 chats", dunmere, &some, {}}});

    bool ok = true;
    std::printf("%-14s %9s %9s %9s %14s %12s %10s %9s\n", "profile", "app ms", "floor ms", "bare ms",
                "app/floor wall", "app/floor cpu", "app/bare", "app MB");
    std::vector<std::pair<std::string, double>> floorRatios;
    double twoHundredRatio = 0;
    double twoHundredCpuRatio = 0;
    double emptyRss = 0;
    double manyRss = 0;
    struct OnScreen
    {
        const char* profile;
        double app, floor, bare, appByFloor, appByBare, appAfterMarker, floorAfterMarker;
        bool againstFloor; // a goal against the floor, as the marker's figure of the same profile
    };
    std::vector<OnScreen> onScreen;
    for (Row& row : rows) {
        Program floorProgram{"chat_client_floor", floor, &floorProfile, {}};
        Program bareProgram{"bare_window", bare, &floorProfile, {}};
        std::vector<Program> programs{floorProgram, row.app, bareProgram};
        if (row.fewer)
            programs.push_back(*row.fewer);
        if (!launchInTurns(programs, rounds, display)) {
            ok = false;
            break;
        }
        const Program& a = programs[1];
        const double wall = pairedRatio(a, programs[0], &Launch::firstFrameNs);
        std::printf("%-14s %9.1f %9.1f %9.1f %14.2f %12.2f %10.2f %9.1f\n", row.profile,
                    median(a, &Launch::firstFrameNs, 1e-6), median(programs[0], &Launch::firstFrameNs, 1e-6),
                    median(programs[2], &Launch::firstFrameNs, 1e-6), wall,
                    pairedRatio(a, programs[0], &Launch::cpuNs),
                    pairedRatio(a, programs[2], &Launch::firstFrameNs), median(a, &Launch::peakRssMb, 1));
        onScreen.push_back({row.profile, median(a, &Launch::onScreenNs, 1e-6),
                            median(programs[0], &Launch::onScreenNs, 1e-6),
                            median(programs[2], &Launch::onScreenNs, 1e-6),
                            pairedRatio(a, programs[0], &Launch::onScreenNs),
                            pairedRatio(a, programs[2], &Launch::onScreenNs), afterMarkerMs(a),
                            afterMarkerMs(programs[0]), !row.fewer});
        if (row.fewer) {
            twoHundredRatio = pairedRatio(a, programs[3], &Launch::firstFrameNs);
            twoHundredCpuRatio = pairedRatio(a, programs[3], &Launch::cpuNs);
            manyRss = median(a, &Launch::peakRssMb, 1);
        } else {
            floorRatios.emplace_back(row.profile, wall);
        }
        if (&row == &rows.front())
            emptyRss = median(a, &Launch::peakRssMb, 1);
    }
    if (!ok)
        return 1;
    std::printf("\nOn screen: the display has the window's first frame drawn whole\n");
    std::printf("%-14s %9s %9s %9s %14s %10s %14s %14s\n", "profile", "app ms", "floor ms", "bare ms",
                "app/floor wall", "app/bare", "app +marker ms", "floor +marker");
    for (const OnScreen& o : onScreen)
        std::printf("%-14s %9.1f %9.1f %9.1f %14.2f %10.2f %14.1f %14.1f\n", o.profile, o.app, o.floor,
                    o.bare, o.appByFloor, o.appByBare, o.appAfterMarker, o.floorAfterMarker);
    std::printf("\n(medians of %d launches each; ratios: medians of the paired launches of each round; "
                "+marker: how long after the program's own marker the display had the frame)\n",
                rounds);
    for (const auto& [profile, ratio] : floorRatios)
        bench::check("start-up, " + profile + ", app / chat client floor", ratio, 1.25, "x");
    for (const OnScreen& o : onScreen) {
        if (o.againstFloor)
            bench::check(std::string("start-up on screen, ") + o.profile + ", app / chat client floor",
                         o.appByFloor, 1.25, "x");
    }
    std::printf("2,000 chats / 200 chats by CPU time at first frame: %.2f x\n", twoHundredCpuRatio);
    bench::check("start-up, 2,000 chats / 200 chats", twoHundredRatio, 1.10, "x");
    bench::check("peak memory, 2,000 chats - empty profile", manyRss - emptyRss, 10.0, "MB");
    return bench::missedChecks().empty() ? 0 : 1;
}
