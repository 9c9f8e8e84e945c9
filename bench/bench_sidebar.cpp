// Rebuilding the sessions sidebar of 1,000 chats after a refresh, beside building the same rows as
// plain strings. A refresh hands the sidebar new inputs every 5 s (a few chats changed their
// activity and moved in their folders); the sidebar lays out every section, tree and folder again
// and its item model announces what changed. That must stay within twice the plain build, so that
// a refresh never stalls the window. Floor and path run in turns (Alternation.h).
//
// Then one activity write, as the window makes it every 300 ms while a reply streams: one chat's
// activity and time change in the window's model (ContentModel::replaceSession) and the sidebar
// (its model and item model, every group closed as a new sidebar starts) follows, among 200, 2,000
// and 20,000 chats. Beside it the floor: the chat found by its key in a QHash, stored in a QList and
// its row's dataChanged sent by a bare list model: the path at most 5 x the floor at each size. The
// cost of a write must stay flat in the number of chats: its ratio to the floor at 20,000 chats at
// most 1.5 x its ratio at 200, and the path itself at most 8 x its cost at 200 (the bare write grows
// about 5 x as its hash outgrows the caches; the write that built the sidebar again grew 180 x).
#include "Alternation.h"

#include "main/ChatNaming.h"
#include "main/ContentModel.h"
#include "main/ContentView.h"
#include "sidebar/SessionListItemModel.h"
#include "sidebar/SessionListModel.h"
#include "sidebar/SidebarBuilder.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kBases = 2;
constexpr int kChatsPerBase = 500;
constexpr int kShellsPerBase = 10;
constexpr int kMacsPerBase = 100;
constexpr int kFolders = 25;

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'800'000'000 + seconds, Qt::UTC);
}

// A busy user's window: two bases with 500 chats each, shells and agent sessions, every group of
// the first base open, 300 rows in a saved order. round shifts the activity of a few chats, as a
// refresh does.
SidebarInputs inputs(int round)
{
    SidebarInputs in;
    for (int b = 0; b < kBases; ++b) {
        HomeBase base;
        base.id = QStringLiteral("base-%1").arg(b);
        base.name = QStringLiteral("Machine %1").arg(b);
        in.bases.append(base);
        for (int i = 0; i < kChatsPerBase; ++i) {
            Session s;
            s.baseId = base.id;
            s.remoteId = QStringLiteral("%1-8c1f0e7a-%2").arg(b).arg(i);
            s.title = QStringLiteral("Fix the flaky login test in the billing service, part %1").arg(i);
            s.kind = i % 7 ? SessionKind::claude : SessionKind::grok;
            s.modelLabel = QStringLiteral("Opus 4");
            s.path = QStringLiteral("/home/ada/src/project-%1 \u2387 fix/login-%2").arg(i % kFolders).arg(i);
            s.lastActivity = at(i * 60);
            s.activity = i % 5 ? QStringLiteral("idle") : QStringLiteral("working");
            s.open = i % 3 == 0;
            if (i % 50 == round % 50) {
                s.lastActivity = at(100'000 + round);
                s.activity = QStringLiteral("permission");
            }
            in.sessions.append(s);
        }
        for (int i = 0; i < kShellsPerBase; ++i) {
            TerminalRef t;
            t.baseId = base.id;
            t.id = QStringLiteral("t%1").arg(i);
            t.title = QStringLiteral("zsh %1").arg(i);
            t.path = QStringLiteral("/home/ada/src/project-%1").arg(i);
            t.startedAt = at(i * 90);
            in.terminals.append(t);
        }
        QList<MacSession> macs;
        for (int i = 0; i < kMacsPerBase; ++i) {
            MacSession m;
            m.sessionId = QStringLiteral("mac-%1-%2").arg(b).arg(i);
            m.title = QStringLiteral("Agent session %1").arg(i);
            m.folder = QStringLiteral("project-%1").arg(i % kFolders);
            m.cwd = QStringLiteral("/home/ada/src/") + m.folder;
            m.updated = at(i * 45).toString(Qt::ISODateWithMs);
            macs.append(m);
        }
        in.macSessions.insert(base.id, macs);
    }
    return in;
}

SessionListState savedOrder(const SidebarInputs& in)
{
    QStringList order;
    for (int i = 0; i < 300; ++i)
        order.append(QStringLiteral("chat:") + in.sessions[(i * 7) % in.sessions.size()].chatKey());
    return SessionListState(order, {QStringLiteral("base-0/t3")});
}

SidebarBuilder::Options options()
{
    SidebarBuilder::Options o;
    o.now = at(200'000);
    o.macOpen = {QStringLiteral("base-0")};
    for (int f = 0; f < kFolders; ++f)
        o.openFolders.insert(QStringLiteral("base-0/project-%1").arg(f));
    return o;
}

// The floor: the same sections, rows, folders and entries as plain titles, with the library's
// own sorting and hashing.
QStringList plainRows(const SidebarInputs& in, const QStringList& order, const QSet<QString>& unpinned,
                      const QDateTime& now)
{
    QHash<QString, int> position;
    for (int i = 0; i < order.size(); ++i) {
        if (!position.contains(order[i]))
            position.insert(order[i], i);
    }
    QStringList out{QStringLiteral("search")};
    for (const HomeBase& base : in.bases) {
        out.append(QStringLiteral("On ") + base.name);
        struct Row
        {
            int position;
            int incoming;
            QString title;
        };
        std::vector<Row> rows;
        for (const Session& s : in.sessions) {
            if (s.baseId == base.id)
                rows.push_back(
                    {position.value(QStringLiteral("chat:") + s.chatKey(), -1), int(rows.size()), s.title});
        }
        for (const TerminalRef& t : in.terminals) {
            if (t.baseId == base.id && !unpinned.contains(t.baseId + u'/' + t.id))
                rows.push_back({position.value(QStringLiteral("term:") + t.baseId + u'/' + t.id, -1),
                                int(rows.size()), t.title});
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (b.position >= 0)
                return a.position >= 0 && a.position < b.position;
            return a.position >= 0 || a.incoming < b.incoming;
        });
        for (const Row& r : rows)
            out.append(r.title);

        struct Entry
        {
            qint64 date;
            QString folder;
            QString title;
        };
        std::vector<Entry> entries;
        for (const Session& s : in.sessions) {
            if (s.baseId == base.id)
                entries.push_back({s.lastActivity.toMSecsSinceEpoch(), folderName(s.path), s.title});
        }
        for (const TerminalRef& t : in.terminals) {
            if (t.baseId == base.id)
                entries.push_back(
                    {t.startedAt.value_or(now).toMSecsSinceEpoch(), folderName(t.path), t.title});
        }
        for (const MacSession& m : in.macSessions.value(base.id))
            entries.push_back({m.updatedDate().toMSecsSinceEpoch(), folderName(m), m.title});
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.date > b.date; });
        QList<QStringList> folders;
        QHash<QString, qsizetype> folderAt;
        for (const Entry& e : entries) {
            auto found = folderAt.constFind(e.folder);
            if (found == folderAt.constEnd()) {
                found = folderAt.insert(e.folder, folders.size());
                folders.append({e.folder});
            }
            folders[*found].append(e.title);
        }
        out.append(QStringLiteral("All sessions"));
        for (const QStringList& f : folders)
            out.append(f);
    }
    return out;
}

// Two refreshes' inputs, taken in turn, so every rebuild has something to announce.
const SidebarInputs& round(int turn)
{
    static const SidebarInputs rounds[2] = {inputs(1), inputs(2)};
    return rounds[turn % 2];
}

void BM_SidebarRebuild(benchmark::State& state)
{
    const SessionListState order = savedOrder(round(0));
    const SidebarBuilder::Options opts = options();
    SessionListItemModel items;
    items.setNodes(SidebarBuilder::build(std::make_shared<const SidebarInputs>(round(0)), order, opts));
    int turn = 0;
    bench::alternate(
        state, "sidebar: rebuild of 1,000 chats", 2.0,
        [&] {
            QStringList plain = plainRows(round(turn), order.order(), order.unpinnedShells(), opts.now);
            benchmark::DoNotOptimize(plain.constData());
        },
        [&] {
            // As the sidebar takes the window's lists on a change: shared, not copied row by row.
            items.setNodes(
                SidebarBuilder::build(std::make_shared<const SidebarInputs>(round(++turn)), order, opts));
        });
}
BENCHMARK(BM_SidebarRebuild)->Iterations(200)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The window's chats for the activity writes: chats in all, over the two bases.
QList<Session> listedChats(int chats)
{
    QList<Session> out;
    out.reserve(chats);
    for (int i = 0; i < chats; ++i) {
        Session s;
        s.baseId = QStringLiteral("base-%1").arg(i % kBases);
        s.remoteId = QStringLiteral("%1-8c1f0e7a").arg(i);
        s.title = QStringLiteral("Fix the flaky login test in the billing service, part %1").arg(i);
        s.modelLabel = QStringLiteral("Opus 4");
        s.path = QStringLiteral("/home/ada/src/project-%1").arg(i % kFolders);
        s.lastActivity = at(i * 60);
        s.activity = QStringLiteral("idle");
        out.append(s);
    }
    return out;
}

// The floor's list: the chats' titles and activities as rows, told apart by their keys.
class PlainChatList : public QAbstractListModel
{
public:
    explicit PlainChatList(const QList<Session>& chats) : m_chats(chats)
    {
        for (int i = 0; i < int(m_chats.size()); ++i)
            m_rows.insert(m_chats[i].chatKey(), i);
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_chats.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        const Session& s = m_chats[index.row()];
        return QString(s.title + u' ' + s.activity.value_or(QString()));
    }
    void write(const QString& key, const Session& chat)
    {
        const int row = m_rows.value(key, -1);
        if (row < 0)
            return;
        m_chats[row] = chat;
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed);
    }

private:
    QList<Session> m_chats;
    QHash<QString, int> m_rows;
};

QString sizeName(int chats)
{
    return QLocale(QLocale::English).toString(chats);
}

// Median path and floor µs of each size's activity writes, and the median of their paired ratios,
// for the growth check.
struct WriteFigures
{
    double pathUs = 0;
    double floorUs = 0;
    double ratio = 0;
};
std::map<int, WriteFigures>& writeFigures()
{
    static std::map<int, WriteFigures> all;
    return all;
}

void BM_SidebarActivityWrite(benchmark::State& state)
{
    const int chats = int(state.range(0));
    const QList<Session> listed = listedChats(chats);
    QList<HomeBase> bases;
    for (int b = 0; b < kBases; ++b) {
        HomeBase base;
        base.id = QStringLiteral("base-%1").arg(b);
        base.name = QStringLiteral("Machine %1").arg(b);
        bases.append(base);
    }
    ContentView view(nullptr, [bases] { return bases; });
    ChatNaming naming(view.model());
    SessionListModel sidebar(view, naming);
    SessionListItemModel items(sidebar);
    view.model().setSessions(listed);
    PlainChatList plain(listed);
    // Each write changes another chat, its activity going between working and idle and its time on;
    // made before the timed work, the same for floor and path.
    std::vector<Session> writes;
    writes.reserve(size_t(state.max_iterations));
    for (qsizetype at = 0; at < qsizetype(state.max_iterations); ++at) {
        Session s = listed[(at * 7919) % listed.size()];
        s.activity = (at / listed.size()) % 2 ? QStringLiteral("idle") : QStringLiteral("working");
        s.lastActivity = s.lastActivity.addSecs(at + 1);
        writes.push_back(std::move(s));
    }
    size_t floorAt = 0;
    size_t pathAt = 0;
    const std::string name = "sidebar: an activity write among " + sizeName(chats).toStdString() + " chats";
    bench::alternate(
        state, name, 5.0,
        [&] {
            const Session& s = writes[floorAt++ % writes.size()];
            plain.write(s.chatKey(), s);
        },
        [&] {
            const Session& s = writes[pathAt++ % writes.size()];
            view.model().replaceSession(s.chatKey(), s);
        });
    const bench::Outcome& outcome = bench::outcomes()[name];
    writeFigures()[chats] = {bench::medianOf(outcome.pathMs) * 1000, bench::medianOf(outcome.floorMs) * 1000,
                             bench::medianOf(outcome.ratios)};
}
BENCHMARK(BM_SidebarActivityWrite)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(2000)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The window's model keeps its session cache in a throw-away profile, never the user's own.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(name, home.path().toUtf8() + '/' + name);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool met = bench::summary();
    std::map<int, WriteFigures>& writes = writeFigures();
    if (writes.count(200) && writes.count(20000)) {
        std::printf("\nan activity write (medians, wall):\n");
        for (const auto& [chats, w] : writes)
            std::printf("  %6s chats: path %.2f us, floor %.2f us, ratio %.2f x\n",
                        sizeName(chats).toUtf8().constData(), w.pathUs, w.floorUs, w.ratio);
        // The bare library's own write grows a little with the size (a larger hash, colder memory);
        // the path may grow as much, not more.
        bench::check("sidebar: an activity write, path/floor at 20,000 chats over at 200",
                     writes[20000].ratio / writes[200].ratio, 1.5, "x");
        bench::check("sidebar: an activity write, path at 20,000 chats over at 200",
                     writes[20000].pathUs / writes[200].pathUs, 8.0, "x");
    }
    return met && bench::missedChecks().empty() ? 0 : 1;
}
