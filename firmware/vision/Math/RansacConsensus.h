#pragma once
// The search shared by the RANSAC line and circle fits: candidates from
// random point samples, scored by their consensus, the trial limit shrinking
// as the best consensus grows, and the weighted consensus set for the final
// refit. A point counts when its error is below 25 pixels, fully within one
// pixel and by 1 / error^2 beyond.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vision/Math/FloatCartesianPoint.h"
#include "vision/Math/RandomSequence.h"

namespace lmsx::ransac {

constexpr float kInlierDistance = 25.0f;

struct Consensus {
    float score = 0.0f;
    int32_t count = 0;
};

// errorOf(point) is the candidate's non-negative error for the point (float).
template <class ErrorOf>
Consensus scoreConsensus(const std::vector<FloatCartesianPoint>& points, ErrorOf errorOf)
{
    Consensus consensus;
    for (const FloatCartesianPoint& p : points) {
        const float e = errorOf(p);
        if (e < kInlierDistance) {
            consensus.score += (e < 1.0f) ? 1.0f : 1.0f / (e * e);
            ++consensus.count;
        }
    }
    return consensus;
}

// Trials after which, with the inlier share score / n, a better candidate
// would have turned up with 99 % probability: log(0.01) / log(1 - share^3).
inline int trialsForConsensus(float score, int32_t n)
{
    const float share = score / static_cast<float>(n);
    const float miss = std::clamp(1.0f - share * share * share, 1e-4f, 0.9999f);
    return static_cast<int>(std::log(0.01) / std::log(static_cast<double>(miss)));
}

// N distinct indices below n (n >= N), each drawn again until it differs
// from those before it.
template <size_t N>
std::array<int32_t, N> drawDistinct(RandomSequence& random, int32_t n)
{
    std::array<int32_t, N> sample{};
    for (size_t k = 0; k < N; ++k) {
        bool repeated = true;
        while (repeated) {
            sample[k] = random.nextBelow(n);
            const auto earlier = sample.begin() + k;
            repeated = std::find(sample.begin(), earlier, sample[k]) != earlier;
        }
    }
    return sample;
}

// Runs up to `trials` trials on samples of N distinct points, the random
// sequence starting from seed 0 at every call so that equal inputs give
// equal results. makeCandidate(sample, model) builds a candidate and returns
// false when the sample defines none; errorFor(model) gives its error
// function. best receives the candidate of the highest consensus score;
// returns that candidate's inlier count (0 when no candidate was scored).
// After each improvement the limit drops to trialsForConsensus + extraTrials.
template <size_t N, class Model, class MakeCandidate, class ErrorFor>
int32_t searchConsensus(const std::vector<FloatCartesianPoint>& points, int trials,
                        int extraTrials, MakeCandidate makeCandidate, ErrorFor errorFor,
                        Model& best)
{
    RandomSequence random(0);
    const int32_t n = static_cast<int32_t>(points.size());
    float bestScore = 0.0f;
    int32_t bestCount = 0;
    int limit = trials;
    for (int trial = 0; trial < limit; ++trial) {
        const std::array<int32_t, N> sample = drawDistinct<N>(random, n);
        Model candidate;
        if (!makeCandidate(sample, candidate))
            continue;
        const Consensus consensus = scoreConsensus(points, errorFor(candidate));
        if (consensus.score > bestScore) {
            best = candidate;
            bestScore = consensus.score;
            bestCount = consensus.count;
            limit = std::min(limit, trialsForConsensus(bestScore, n) + extraTrials);
        }
    }
    return bestCount;
}

// Appends the points within reach of the candidate, weighted 1 within one
// pixel and 1 / error^2 beyond.
template <class ErrorOf>
void collectConsensus(const std::vector<FloatCartesianPoint>& points, ErrorOf errorOf,
                      std::vector<FloatCartesianPoint>& inliers, std::vector<float>& weights)
{
    for (const FloatCartesianPoint& p : points) {
        const float e = errorOf(p);
        if (e < kInlierDistance) {
            inliers.push_back(p);
            weights.push_back((e <= 1.0f) ? 1.0f : 1.0f / (e * e));
        }
    }
}

// The whole fit: searchConsensus, failing unless the best candidate has more
// than minInliers inliers; then the weighted refit of its consensus set
// (weightedFit(points, weights, model)) replaces it when that succeeds. The
// output is assigned only on success.
template <size_t N, class Model, class MakeCandidate, class ErrorFor, class WeightedFit>
bool fitByConsensus(const std::vector<FloatCartesianPoint>& points, int trials, int extraTrials,
                    int32_t minInliers, MakeCandidate makeCandidate, ErrorFor errorFor,
                    WeightedFit weightedFit, Model& output)
{
    if (points.size() < N)
        return false;
    Model best;
    const int32_t inliers = searchConsensus<N>(points, trials, extraTrials, makeCandidate,
                                               errorFor, best);
    if (inliers <= minInliers)
        return false;
    std::vector<FloatCartesianPoint> consensusSet;
    std::vector<float> weights;
    collectConsensus(points, errorFor(best), consensusSet, weights);
    Model refit;
    if (weightedFit(consensusSet, weights, refit))
        best = refit;
    output = best;
    return true;
}

}  // namespace lmsx::ransac
