// Decoding a Mission Control feed of 2,000 mail and text rows, beside parsing its JSON alone. The
// store decodes every feed the socket pushes and every poll it loads. The records are read in one
// pass over the text, so the whole decode costs about half of building the JSON document alone
// (0.48 x when written); the goal leaves room for a busy machine and nothing more. The screen's
// badges and section lists must stay far below a parse (0.01 x when written).
#include "mission/Mission.h"
#include "mission/MissionControlModel.h"

#include "BenchRatio.h"
#include "MissionBenchFeed.h"

#include <QJsonDocument>

namespace {

const QByteArray& body()
{
    static const QByteArray b = MissionBenchFeed::feed(2000);
    return b;
}

void BM_ParseFeedJson(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body()));
}

void BM_DecodeFeed(benchmark::State& state)
{
    for (auto _ : state) {
        std::optional<Mission> m = Mission::decode(body());
        if (!m)
            state.SkipWithError("the feed did not decode");
        benchmark::DoNotOptimize(m);
    }
}

// What the screen works out from a feed on every change: the sidebar's badges with 500 rows
// hidden while their jobs run, and the next actions of the Projects and Areas sections.
void BM_BadgesAndSections(benchmark::State& state)
{
    const std::optional<Mission> m = Mission::decode(body());
    QSet<QString> hidden;
    for (qsizetype i = 0; i < m->email.size() && hidden.size() < 500; i += 2)
        hidden.insert(m->email[i].buttons.first().text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MissionControlModel::badgesFor(m, hidden, 3));
        benchmark::DoNotOptimize(MissionControlModel::nextRowsIn(m, QStringLiteral("1 Projects")));
        benchmark::DoNotOptimize(MissionControlModel::nextRowsIn(m, QStringLiteral("2 Areas")));
    }
}

} // namespace

BENCHMARK(BM_BadgesAndSections)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseFeedJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFeed)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    body();
    return BenchRatio::run(
        argc, argv,
        {{"BM_DecodeFeed", "BM_ParseFeedJson", 0.75}, {"BM_BadgesAndSections", "BM_ParseFeedJson", 0.05}});
}
