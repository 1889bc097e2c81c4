/*
 * Looks up, compares and thins out the poses found by the search, and prints them for diagnosis. A
 * start pose refers to its candidates by an index range in a shared list, so that list has to stay
 * alive while the start pose is in use. Culling works by setting the duplicate mark and removes
 * nothing; callers have to test the mark. Accepted matches are ranked by a key in which smaller is
 * better.
 */
#include "tools/pattern/MatchPoint.h"

#include <algorithm>

#include "vxworks/console.h"

namespace lmsx {

void MatchPoint::printSummary() const
{
    conPrintf("x=%4d, y=%4d, angle=%5.1f, scaleIndex=%2d, error=%d, oof=%d, edgeMatch=%d, gradientMatch=%d\n", x, y,
              angle / 10.0, scaleIndex, error, oof, edgeMatch, gradientMatch);
}

int32_t SearchPoint::getMatchPointIndexByScale(int32_t scale) const
{
    // A negative first index means that no candidates have been recorded for this start pose.
    if (matchPoints == nullptr || firstMatchIndex < 0) {
        return -1;
    }
    for (int32_t i = firstMatchIndex; i <= lastMatchIndex; ++i) {
        if ((*matchPoints)[static_cast<size_t>(i)].scaleIndex == scale) {
            return i;
        }
    }
    return -1;
}

void SearchPoint::printSummary() const
{
    conPrintf("x=%4d, y=%4d, angle=%5.1f, scaleIndex=%2d\n", x, y, angle / 10.0, scaleIndex);
    if (matchPoints == nullptr || firstMatchIndex < 0) {
        return;
    }
    for (int32_t i = firstMatchIndex; i <= lastMatchIndex; ++i) {
        conPrintf("\t");
        (*matchPoints)[static_cast<size_t>(i)].printSummary();
    }
}

bool isDuplicate(MatchPoint& match, const std::vector<FinalMatchPoint>& finals)
{
    for (const FinalMatchPoint& f : finals) {
        if (match == f) {
            match.duplicate = 1;
            return true;
        }
    }
    return false;
}

bool isTooClose(const MatchPoint& match, const std::vector<FinalMatchPoint>& finals, uint32_t limit)
{
    for (const FinalMatchPoint& f : finals) {
        const int32_t dx = match.x - f.x;
        const int32_t dy = match.y - f.y;
        // The limit is a squared distance and is itself allowed: with a limit of 25, offsets of 3
        // and 4 give 25 and are not too close.
        if (static_cast<uint32_t>(dx * dx + dy * dy) < limit) {
            return true;
        }
    }
    return false;
}

bool spatialSortGreater(const MatchPoint* a, const MatchPoint* b)
{
    if (a->y != b->y) {
        return a->y > b->y;
    }
    if (a->x != b->x) {
        return a->x > b->x;
    }
    return a->angle > b->angle;
}

// Descending order puts equal positions side by side with the highest angle first, so that one
// survives. A marked entry marks no others: with tolerance 20, angles 100, 85 and 70 lose only 85,
// because 70 is compared with 100 alone.
int32_t markDuplicateMatches(std::vector<MatchPoint*>& matches, int32_t tolerance)
{
    if (matches.empty()) {
        return 0;
    }
    std::sort(matches.begin(), matches.end(), spatialSortGreater);
    int32_t marked = 0;
    for (size_t i = 0; i < matches.size(); ++i) {
        const MatchPoint* m = matches[i];
        if (m->duplicate != 0) {
            continue;
        }
        for (size_t j = i + 1; j < matches.size() && matches[j]->x == m->x && matches[j]->y == m->y; ++j) {
            MatchPoint* other = matches[j];
            if (other->duplicate == 0 && other->scaleIndex == m->scaleIndex && other->angle > m->angle - tolerance &&
                other->angle < m->angle + tolerance) {
                other->duplicate = 1;
                ++marked;
            }
        }
    }
    return marked;
}

bool previousErrorLesser(const SearchPoint& a, const SearchPoint& b) { return a.previousError < b.previousError; }

// Edge 95 and gradient 90 with counter 0 give 15, and beat 98 and 92 with counter 8, which give
// 18. The unsigned key needs percentages of at most 100.
bool isFinalMatchPointBetter(const FinalMatchPoint& a, const FinalMatchPoint& b)
{
    const uint32_t ka = 200u - a.edgeMatch - a.gradientMatch + static_cast<uint32_t>(a.resultCounters[0]);
    const uint32_t kb = 200u - b.edgeMatch - b.gradientMatch + static_cast<uint32_t>(b.resultCounters[0]);
    return ka < kb;
}

}  // namespace lmsx
