#pragma once

// The way every benchmark here measures: the app's path and a floor doing the same work with the
// bare library run alternately, once each per iteration, timed by the wall clock. Each iteration
// gives one paired ratio (path / floor, run back to back), so that a load on the machine that comes
// and goes weighs on both sides of a ratio alike. Each repetition reports the medians of its samples
// (path_ms, floor_ms) and of its paired ratios; summary() ends the run with one line per benchmark:
// the path's own cost, the floor's, the median of all paired ratios, the goal, and "met" or
// "MISSED". A benchmark exits non-zero when any goal is missed (scripts/bench lists them).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Wall-clock nanoseconds of one call.
template <typename Work> double timed(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

struct Outcome
{
    std::vector<double> pathMs;
    std::vector<double> floorMs;
    std::vector<double> ratios; // paired: path / floor of one iteration
    double goal = 0;
    std::map<std::string, std::vector<double>> extra;
};

inline std::map<std::string, Outcome>& outcomes()
{
    static std::map<std::string, Outcome> all;
    return all;
}

// Runs floor and path once each per iteration, in turns (the path first on every other
// iteration), and reports the path's time as the iteration's. name: the line of the summary;
// goal: the highest ratio path / floor that passes. Register with Iterations(), Repetitions() and
// UseManualTime(), so that each call of the benchmark is one repetition.
template <typename Floor, typename Path>
void alternate(benchmark::State& state, const std::string& name, double goal, Floor&& floor, Path&& path)
{
    std::vector<double> floorNs;
    std::vector<double> pathNs;
    std::vector<double> ratios;
    bool pathFirst = false;
    for (auto _ : state) {
        double f = 0;
        double p = 0;
        if (pathFirst) {
            p = timed(path);
            f = timed(floor);
        } else {
            f = timed(floor);
            p = timed(path);
        }
        pathFirst = !pathFirst;
        floorNs.push_back(f);
        pathNs.push_back(p);
        if (f > 0)
            ratios.push_back(p / f);
        state.SetIterationTime(p / 1e9);
    }
    const double pathMs = medianOf(pathNs) / 1e6;
    const double floorMs = medianOf(floorNs) / 1e6;
    state.counters["path_ms"] = pathMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = medianOf(ratios);
    Outcome& outcome = outcomes()[name];
    outcome.pathMs.push_back(pathMs);
    outcome.floorMs.push_back(floorMs);
    outcome.ratios.insert(outcome.ratios.end(), ratios.begin(), ratios.end());
    outcome.goal = goal;
}

// A further figure of the running repetition of benchmark (peak memory, say), kept for summary().
inline void note(benchmark::State& state, const std::string& benchmark, const std::string& name, double value)
{
    state.counters[name] = value;
    outcomes()[benchmark].extra[name].push_back(value);
}

// The median over the repetitions of a figure noted for a benchmark; 0 when there is none.
inline double medianNoted(const std::string& benchmark, const std::string& name)
{
    const auto found = outcomes().find(benchmark);
    if (found == outcomes().end())
        return 0;
    const auto figure = found->second.extra.find(name);
    return figure == found->second.extra.end() ? 0 : medianOf(figure->second);
}

// The goals checked apart from the ratios (peak memory, say), in the order they were checked.
inline std::vector<std::string>& missedChecks()
{
    static std::vector<std::string> missed;
    return missed;
}

// Prints a figure beside its goal (the highest value that passes) and whether it is met; a miss
// makes run() exit non-zero.
inline bool check(const std::string& what, double value, double goal, const char* unit)
{
    const bool ok = value <= goal;
    std::printf("%s: %.2f %s (goal <= %.2f %s) %s\n", what.c_str(), value, unit, goal, unit, ok ? "met" : "MISSED");
    if (!ok)
        missedChecks().push_back(what);
    return ok;
}

// One line per benchmark; returns false when a ratio missed its goal. The ratio is the median of the
// paired ratios of every iteration of every repetition, not a ratio of two medians: those can come
// from different repetitions and say less about the path than either.
inline bool summary()
{
    bool met = true;
    std::printf("\n%-40s %10s %10s %8s %8s\n", "benchmark (medians, wall time)", "path ms", "floor ms",
                "ratio", "goal");
    for (const auto& [name, o] : outcomes()) {
        const double path = medianOf(o.pathMs);
        const double floor = medianOf(o.floorMs);
        const double ratio = medianOf(o.ratios);
        const bool ok = !o.ratios.empty() && ratio <= o.goal;
        met = met && ok;
        std::printf("%-40s %10.3f %10.3f %8.2f %7s%.2f %s\n", name.c_str(), path, floor, ratio, "<= ", o.goal,
                    ok ? "met" : "MISSED");
        for (const auto& [figure, values] : o.extra)
            std::printf("    %-36s %10.3f\n", figure.c_str(), medianOf(values));
    }
    return met;
}

// Runs the registered benchmarks, then prints the summary. Exits non-zero when a benchmark failed
// or any goal was missed, whether a ratio's or one of check()'s made before run() returns.
inline int run(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool met = summary();
    return met && missedChecks().empty() ? 0 : 1;
}

} // namespace bench
