#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Runs the registered benchmarks interleaved, with repetitions, and then prints for each pair of a
// measured path and its floor the ratio of their medians, the path's own time, and whether it
// keeps its goal. The exit code is non-zero when a goal is missed.
namespace BenchRatio {

struct Goal
{
    std::string path;
    std::string floor;
    double maxRatio;
};

class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> medians; // in the benchmark's own unit
};

inline int run(int argc, char** argv, const std::vector<Goal>& goals)
{
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=12";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.push_back(interleave.data());
    args.push_back(repetitions.data());
    args.push_back(aggregates.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int failed = 0;
    for (const Goal& g : goals) {
        const auto path = reporter.medians.find(g.path);
        const auto floor = reporter.medians.find(g.floor);
        if (path == reporter.medians.end() || floor == reporter.medians.end())
            continue;
        const double ratio = path->second / floor->second;
        const bool ok = ratio <= g.maxRatio;
        failed += ok ? 0 : 1;
        std::printf("%s: %.3f ms, %.2f x %s (goal <= %.2f x) %s\n", g.path.c_str(), path->second, ratio,
                    g.floor.c_str(), g.maxRatio, ok ? "met" : "MISSED");
    }
    return failed == 0 ? 0 : 1;
}

} // namespace BenchRatio
