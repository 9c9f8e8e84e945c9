// Folding the chat lists of five home bases with 500 chats each into the main window's list,
// beside decoding the same five replies. A refresh does both for every base every 5 s, so the
// merge must stay within twice the decoding.
#include "main/MainReplies.h"
#include "main/SessionMerge.h"

#include "core/Json.h"

#include <QJsonObject>

#include <benchmark/benchmark.h>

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

QList<SessionList> decodedAll()
{
    QList<SessionList> out;
    for (const QByteArray& body : replies())
        out.append(*SessionList::decode(body));
    return out;
}

QList<Session> mergeAll(QList<Session> sessions, const QList<HomeBase>& listed,
                        const QList<SessionList>& lists)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000, Qt::UTC);
    for (qsizetype b = 0; b < listed.size(); ++b) {
        const QString& id = listed[b].id;
        sessions = mergeBaseSessions(
            std::move(sessions), listed, id, lists[b].sessions,
            [&id, &now](const RemoteSession& row) { return newListedSession(id, row, {}, now); });
    }
    return sessions;
}

void BM_DecodeFiveLists(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QByteArray& body : replies())
            benchmark::DoNotOptimize(SessionList::decode(body));
    }
    state.SetItemsProcessed(state.iterations() * kBases * kChats);
}

// The steady state of the refresh loop: every chat is already listed, and each pass takes over the
// list the previous one left, as the main window's model does.
void BM_MergeFiveLists(benchmark::State& state)
{
    const QList<HomeBase> listed = bases();
    const QList<SessionList> lists = decodedAll();
    QList<Session> sessions = mergeAll({}, listed, lists);
    for (auto _ : state) {
        sessions = mergeAll(std::move(sessions), listed, lists);
        benchmark::DoNotOptimize(sessions.constData());
    }
    state.SetItemsProcessed(state.iterations() * kBases * kChats);
}

// The first refresh after start, when every chat is new (no saved history).
void BM_MergeFiveListsFirstTime(benchmark::State& state)
{
    const QList<HomeBase> listed = bases();
    const QList<SessionList> lists = decodedAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(mergeAll({}, listed, lists));
    state.SetItemsProcessed(state.iterations() * kBases * kChats);
}

} // namespace

BENCHMARK(BM_DecodeFiveLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeFiveLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeFiveListsFirstTime)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
