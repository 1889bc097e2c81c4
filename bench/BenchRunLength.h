#pragma once
// How long the benchmarks run. A brief run (LMSX_BENCH_BRIEF set in the
// environment, as `bench/compare --brief` and `make bench` do) runs each
// benchmark once and as little as it can: it shows that every program loads,
// runs and ends, and its figures mean nothing. Benchmarks that set their own
// repetitions, minimum time or sample counts take them from here.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace lmsx::bench {

inline bool briefRun()
{
    static const bool brief = std::getenv("LMSX_BENCH_BRIEF") != nullptr;
    return brief;
}

inline int repetitions(int wanted) { return briefRun() ? 1 : wanted; }

inline double minSeconds(double wanted) { return briefRun() ? 0.001 : wanted; }

// Samples of a benchmark that takes a fixed count of them: a few in a brief
// run, enough for its percentiles.
inline int64_t samples(int64_t wanted) { return briefRun() ? std::min<int64_t>(wanted, 20) : wanted; }

}  // namespace lmsx::bench
