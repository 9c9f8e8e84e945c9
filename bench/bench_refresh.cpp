// One full refresh of five home bases with 500 chats each, as the main window's model does it on
// the main thread: decode the five chat lists, fold them into the chat list and hand the session
// cache its save; beside decoding the five lists alone. Goal: at most 1.5 ×.
//
// The steady state is measured: every chat is already listed and nothing the cache keeps has
// changed, which is what the refresh loop meets every 5 seconds. The first refresh after start,
// when every chat is new, is measured as well.
#include "Alternation.h"

#include "core/Json.h"
#include "core/SessionCache.h"
#include "main/MainReplies.h"
#include "main/SessionMerge.h"
#include "platform/KeyValueStore.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

constexpr int kBases = 5;
constexpr int kChats = 500;

QList<HomeBase> bases()
{
    QList<HomeBase> out;
    for (int b = 0; b < kBases; ++b) {
        HomeBase base;
        base.id = QStringLiteral("base-%1").arg(b);
        out.append(base);
    }
    return out;
}

// A reply as a busy home base sends it: every row with its models, a path, a branch and times.
QByteArray reply(int base)
{
    SessionList list;
    for (int i = 0; i < kChats; ++i) {
        RemoteSession r;
        r.id = QStringLiteral("%1-%2-8c1f0e7a").arg(base).arg(i);
        r.kind = i % 7 ? QStringLiteral("claude") : QStringLiteral("grok");
        r.title = QStringLiteral("Fix the flaky login test in the billing service, part %1").arg(i);
        r.model = QStringLiteral("claude-opus-4");
        r.modelLabel = QStringLiteral("Opus 4");
        r.models = QList<ModelOption>{
            {QStringLiteral("claude-opus-4"),
             QStringLiteral("Opus 4"),
             QStringLiteral("claude"),
             true,
             QStringLiteral("medium"),
             {}},
            {QStringLiteral("claude-sonnet-4"),
             QStringLiteral("Sonnet 4"),
             QStringLiteral("claude"),
             true,
             {},
             {}},
        };
        r.activity = i % 5 ? QStringLiteral("idle") : QStringLiteral("working");
        r.replyAt = 1'760'000'000'000.0 + i * 1000;
        r.open = i % 3 == 0;
        r.approval = QStringLiteral("ask");
        r.effort = QStringLiteral("high");
        r.path = QStringLiteral("/home/ada/src/billing-service");
        r.branch = QStringLiteral("fix/login-%1").arg(i);
        r.sessionId = QStringLiteral("0f7c2a9e-5d1b-4f7a-9a0e-%1").arg(i, 12, 10, QLatin1Char('0'));
        list.sessions.append(r);
    }
    return Json::compact(list.toJson());
}

const QList<QByteArray>& replies()
{
    static const QList<QByteArray> out = [] {
        QList<QByteArray> r;
        for (int b = 0; b < kBases; ++b)
            r.append(reply(b));
        return r;
    }();
    return out;
}

QList<SessionList> decodeAll()
{
    QList<SessionList> out;
    for (const QByteArray& body : replies())
        out.append(*SessionList::decode(body));
    return out;
}

// Decode, merge and save, base by base, as the model's answers arrive.
QList<Session> refresh(QList<Session> sessions, const QList<HomeBase>& listed)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000, Qt::UTC);
    for (qsizetype b = 0; b < listed.size(); ++b) {
        const QString& id = listed[b].id;
        const std::optional<SessionList> list = SessionList::decode(replies()[b]);
        sessions = mergeBaseSessions(
            std::move(sessions), listed, id, list->sessions,
            [&id, &now](const RemoteSession& row) { return newListedSession(id, row, {}, now); });
    }
    SessionCache::save(sessions);
    return sessions;
}

void BM_RefreshSteadyState(benchmark::State& state)
{
    const QList<HomeBase> listed = bases();
    QList<Session> sessions = refresh({}, listed);
    SessionCache::flush();
    bench::alternate(
        state, "refresh: 5 bases x 500 chats", 1.5, [&] { benchmark::DoNotOptimize(decodeAll()); },
        [&] {
            sessions = refresh(std::move(sessions), listed);
            benchmark::DoNotOptimize(sessions.constData());
        });
    SessionCache::flush();
}

void BM_RefreshFirstTime(benchmark::State& state)
{
    const QList<HomeBase> listed = bases();
    bench::alternate(
        state, "refresh: 5 bases x 500 chats, all new", 2.0, [&] { benchmark::DoNotOptimize(decodeAll()); },
        [&] { benchmark::DoNotOptimize(refresh({}, listed)); });
}

} // namespace

BENCHMARK(BM_RefreshSteadyState)
    ->Iterations(20)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshFirstTime)
    ->Iterations(10)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The session cache goes to a throw-away profile, never the user's own.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(name, home.path().toUtf8() + '/' + name);
    QCoreApplication app(argc, argv);
    replies();
    return bench::run(argc, argv);
}
