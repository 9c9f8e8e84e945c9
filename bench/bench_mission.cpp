// Decoding a Mission Control feed of 2,000 mail and text rows, beside parsing its JSON alone. The
// store decodes every feed the socket pushes and every poll it loads. The records are read in one
// pass over the text, so the whole decode costs about half of building the JSON document alone
// (0.48 x when written); the goal leaves room for a busy machine and nothing more.
#include "mission/Mission.h"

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

} // namespace

BENCHMARK(BM_ParseFeedJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeFeed)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    body();
    return BenchRatio::run(argc, argv, {{"BM_DecodeFeed", "BM_ParseFeedJson", 0.75}});
}
