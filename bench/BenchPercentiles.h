#pragma once
// The median and the 99th percentile of a benchmark's samples, reported as
// its counters median_us and p99_us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace lmsx::bench {

inline void reportPercentiles(benchmark::State& state, std::vector<double>& samples)
{
    if (samples.empty()) {
        return;
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

}  // namespace lmsx::bench
