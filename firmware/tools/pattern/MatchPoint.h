#pragma once
// The records that carry the geometric search from level to level: a start
// pose (SearchPoint), a candidate evaluated at one level (MatchPoint), and a
// candidate accepted at level 0 (FinalMatchPoint), with the functions that
// compare, order and cull them. Positions are pixels of the level's search
// region, angles tenths of a degree.
#include <cstdint>
#include <vector>

namespace lmsx {

constexpr uint32_t GEO_UNEVALUATED_ERROR = 99999999;

struct MatchPoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t angle = 0;
    int32_t scaleIndex = 0;
    uint32_t error = GEO_UNEVALUATED_ERROR;
    int32_t oof = 0;
    uint32_t edgeMatch = 0;
    uint32_t gradientMatch = 0;
    int32_t duplicate = 0;

    MatchPoint() = default;
    MatchPoint(int32_t px, int32_t py, int32_t a, int32_t scale) : x(px), y(py), angle(a), scaleIndex(scale) {}
    // Equal pose (position, angle, scale); the other fields play no part.
    bool operator==(const MatchPoint& other) const
    {
        return x == other.x && y == other.y && angle == other.angle && scaleIndex == other.scaleIndex;
    }
    void printSummary() const;
};

struct FinalMatchPoint : MatchPoint {
    // [1] aux, [2] missing-edge segments, [3] extra-edge segments of the
    // level-0 verification; [0] is added to the ranking key.
    int32_t resultCounters[4] = {0, 0, 0, 0};

    FinalMatchPoint() : MatchPoint(0, 0, 0, 0) {}
    explicit FinalMatchPoint(const MatchPoint& match) : MatchPoint(match) {}
};

struct SearchPoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t angle = 0;
    int32_t scaleIndex = 0;
    uint32_t previousError = GEO_UNEVALUATED_ERROR;
    std::vector<MatchPoint>* matchPoints = nullptr;
    int32_t firstMatchIndex = -1;
    int32_t lastMatchIndex = -1;
    int32_t bestMatchIndex = -1;

    SearchPoint(std::vector<MatchPoint>* list, int32_t px, int32_t py, int32_t a, int32_t scale, uint32_t previous)
        : x(px), y(py), angle(a), scaleIndex(scale), previousError(previous), matchPoints(list)
    {
    }
    // First candidate index of that scale in the own range, or -1.
    int32_t getMatchPointIndexByScale(int32_t scale) const;
    void printSummary() const;
};

// Marks (and answers true) when the match equals a final match.
bool isDuplicate(MatchPoint& match, const std::vector<FinalMatchPoint>& finals);
// True when the squared distance to some final match is below the limit.
bool isTooClose(const MatchPoint& match, const std::vector<FinalMatchPoint>& finals, uint32_t limit);
// Descending y, then x, then angle.
bool spatialSortGreater(const MatchPoint* a, const MatchPoint* b);
// Sorts the list spatially and marks, within each position and scale, the
// candidates less than the tolerance below a surviving higher angle.
// Returns the number marked.
int32_t markDuplicateMatches(std::vector<MatchPoint*>& matches, int32_t angleTolerance);
bool previousErrorLesser(const SearchPoint& a, const SearchPoint& b);
bool isFinalMatchPointBetter(const FinalMatchPoint& a, const FinalMatchPoint& b);

}  // namespace lmsx
