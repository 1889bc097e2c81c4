/*
 * Walks each candidate pose downhill on the distance map until no neighbouring pose fits better.
 * startCandidate prepares the edge points for the candidate's scale and angle, sums the map under
 * them and settles hopeless or perfect starts at once. searchXY then moves in position only, while
 * searchXYR also moves in angle, keeping three rotated point sets at hand. Both look up sums in a
 * mismatch cache before computing them, and both begin with a reduced set of neighbours and widen
 * to the full one when it yields no move. The prepared points stay in the object between
 * candidates.
 */
#include <memory>

#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/ChamferMismatchMinimizer.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/MismatchCache.h"
#include "tools/pattern/ReferencePatternPyramid.h"
#include "tools/pattern/SinCosLookupTable.h"
#include "vxworks/console.h"

namespace lmsx {

// Marks the prepared points as stale: as long as no candidate uses scale 100.0, the next
// configureRotatedAndScaledEdges call rebuilds both lists.
void SoftwareCMM::reset()
{
    currentAngle = 1000000;
    currentScale = 100.0f;
    rotatedEdges.clear();
    scaledEdges.clear();
}

uint32_t SoftwareCMM::computeMismatchError(int32_t x, int32_t y, const std::vector<SimpleEdgePoint>& edges,
                                           const uint8_t* map, int32_t width, int32_t height)
{
    ++mismatchCount;
    uint32_t sum = 0;
    uint32_t missing = 0;
    for (const SimpleEdgePoint& e : edges) {
        // Casting to unsigned turns a negative coordinate into a huge one, so one comparison per
        // axis covers both borders.
        const auto px = static_cast<uint32_t>(x + e.x);
        const auto py = static_cast<uint32_t>(y + e.y);
        if (px < static_cast<uint32_t>(width) && py < static_cast<uint32_t>(height)) {
            sum += map[py * static_cast<uint32_t>(width) + px];
        } else {
            ++missing;
        }
    }
    const auto n = static_cast<uint32_t>(edges.size());
    if (missing == 0) {
        return sum;
    }
    if (missing == n) {
        return CMM_ALL_OUTSIDE;
    }
    // Scales the sum up as if the outside points fitted as well as the average inside one: 10
    // points with 2 outside and a sum of 40 give 40 * 10 / 8 = 50. The earlier returns keep the
    // divisor above zero, also for an empty edge list, which yields 0.
    return sum * n / (n - missing);
}

void SoftwareCMM::configureRotatedAndScaledEdges(int32_t angle, float scale,
                                                 const std::vector<SimpleEdgePoint>& edges)
{
    // A new scale invalidates both lists, a new angle only the rotated one. The edge list itself
    // isn't compared, so switching to another pattern at the same scale needs reset() first, or
    // the old points stay in use.
    if (scale != currentScale) {
        transformEdges(edges, 0, scale, 0, 0, scaledEdges, false);
        transformEdges(scaledEdges, angle, 1.0f, 0, 0, rotatedEdges, false);
    } else if (angle != currentAngle) {
        transformEdges(scaledEdges, angle, 1.0f, 0, 0, rotatedEdges, false);
    }
    currentAngle = angle;
    currentScale = scale;
}

// Returns true when a walk is needed, with the starting sum in first. On false the candidate is
// finished: its error is already set and its pose stays as it was.
bool SoftwareCMM::startCandidate(MatchPoint& c, const ReferencePattern& pattern, const AcquiredImage& image,
                                 uint32_t& first)
{
    const ScaledReferencePattern& scaled = pattern.getScaledPattern(c.scaleIndex);
    configureRotatedAndScaledEdges(c.angle, scaled.scale, pattern.edges);
    first = computeMismatchError(c.x, c.y, rotatedEdges, image.distanceMap, static_cast<int32_t>(image.region.width),
                                 static_cast<int32_t>(image.region.height));
    if (first > 10 * static_cast<uint32_t>(pattern.edges.size())) {
        c.error = CMM_REJECTED;
        return false;
    }
    if (first == 0) {
        c.error = 0;
        return false;
    }
    return true;
}

int SoftwareCMM::searchXY(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern,
                          const AcquiredImage& image, const HAL_Dist_Addr&, bool topLevel, GeoSearchBasicTools& tools)
{
    mismatchCount = 0;
    stepCount = 0;
    const auto width = static_cast<int32_t>(image.region.width);
    const auto height = static_cast<int32_t>(image.region.height);
    const uint8_t* map = image.distanceMap;
    std::unique_ptr<MismatchCache2D> cache;
    if (topLevel) {
        cache = std::make_unique<FullMismatchCache2D>(width, height, tools);
    } else {
        cache = std::make_unique<WindowMismatchCache2D>(tools);
    }
    for (MatchPoint& c : candidates) {
        // Checked once per candidate, not inside a walk. On a timeout this candidate and the later
        // ones keep the pose and error they came with.
        if (tools.hasTimedOut()) {
            return 0;
        }
        const ScaledReferencePattern& scaled = pattern.getScaledPattern(c.scaleIndex);
        // At the top level, sums are shared between candidates of equal angle and scale, because
        // they depend only on position then. The comparison must come before startCandidate, which
        // overwrites currentAngle and currentScale.
        if (topLevel && (c.angle != currentAngle || scaled.scale != currentScale)) {
            cache->reset(c.x, c.y);
        }
        uint32_t e = 0;
        if (!startCandidate(c, pattern, image, e)) {
            continue;
        }
        if (!topLevel) {
            cache->reset(c.x, c.y);
        }
        cache->setPoint(c.x, c.y, e);
        uint32_t t = e;
        ++stepCount;
        bool cornerPhase = true;
        int32_t cx = c.x;
        int32_t cy = c.y;
        for (int iteration = 0; iteration < 20; ++iteration) {
            // The window has to be centred again before its edge is reached, so that all
            // neighbours have a cell. The known sum t is put back to save computing it again.
            if (!topLevel && cache->isOnBoundary(cx, cy)) {
                cache->reset(cx, cy);
                cache->setPoint(cx, cy, t);
            }
            int32_t bx = cx;
            int32_t by = cy;
            for (int j = 0; j < 9; ++j) {
                // j runs row by row through the 3 x 3 block: j = 5 gives the offset (1, 0), and j
                // = 4 is the centre itself.
                const int32_t x = cx + j % 3 - 1;
                const int32_t y = cy + j / 3 - 1;
                if (x < 0 || x >= width || y < 0 || y >= height) {
                    continue;
                }
                if (cornerPhase && (CORNER_MASK_2D & (1u << j)) == 0) {
                    continue;
                }
                uint32_t v = cache->getPoint(x, y);
                if (v == MISMATCH_NOT_COMPUTED) {
                    v = computeMismatchError(x, y, rotatedEdges, map, width, height);
                    cache->setPoint(x, y, v);
                }
                // Comparing with the running t, not the starting sum, leaves bx and by at the best
                // neighbour of the whole pass. The centre cx, cy must not change until the scan
                // ends.
                if (movesTo(v, t, !cornerPhase)) {
                    t = v;
                    bx = x;
                    by = y;
                }
            }
            if (t == 0) {
                cx = bx;
                cy = by;
                ++stepCount;
                break;
            }
            if (bx == cx && by == cy) {
                if (!cornerPhase) {
                    break;
                }
                // The reduced neighbourhood gave no move, so the next pass tries all neighbours.
                // The walk never goes back to the reduced set, and a full pass without a move ends
                // it.
                cornerPhase = false;
            }
            ++stepCount;
            cx = bx;
            cy = by;
        }
        c.x = cx;
        c.y = cy;
        c.error = t;
    }
    return 0;
}

int SoftwareCMM::searchXYR(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern,
                           const AcquiredImage& image, const HAL_Dist_Addr&, bool, GeoSearchBasicTools& tools)
{
    mismatchCount = 0;
    stepCount = 0;
    const auto width = static_cast<int32_t>(image.region.width);
    const auto height = static_cast<int32_t>(image.region.height);
    const uint8_t* map = image.distanceMap;
    MismatchCache3D cache;
    for (MatchPoint& c : candidates) {
        if (tools.hasTimedOut()) {
            return 0;
        }
        const ScaledReferencePattern& scaled = pattern.getScaledPattern(c.scaleIndex);
        const int32_t s = scaled.rotation_step;
        uint32_t e = 0;
        if (!startCandidate(c, pattern, image, e)) {
            continue;
        }
        // Planes: 0 low (angle - s), 1 centre, 2 high (angle + s).
        std::vector<SimpleEdgePoint> sets[3];
        sets[1] = rotatedEdges;
        // Both outer sets start from scaledEdges, which startCandidate has already scaled, hence
        // the factor 1.0. Rotating from there, not from the centre set, keeps rounding from piling
        // up over steps.
        transformEdges(scaledEdges, c.angle - s, 1.0f, 0, 0, sets[0], false);
        transformEdges(scaledEdges, c.angle + s, 1.0f, 0, 0, sets[2], false);
        cache.reset(c.x, c.y, c.angle, s);
        cache.data[cache.getIndex(c.x, c.y, c.angle)] = e;
        uint32_t t = e;
        ++stepCount;
        bool cornerPhase = true;
        int32_t cx = c.x;
        int32_t cy = c.y;
        int32_t ca = c.angle;
        for (int iteration = 0; iteration < 20; ++iteration) {
            if (cache.isOnBoundary(cx, cy, ca)) {
                cache.reset(cx, cy, ca, s);
                cache.data[cache.getIndex(cx, cy, ca)] = t;
            }
            int32_t bx = cx;
            int32_t by = cy;
            int32_t ba = ca;
            for (int j = 0; j < 27; ++j) {
                // j counts through three planes of nine positions: j = 23 is plane 2 with the
                // offset (1, 0), so one pixel right at angle ca + s.
                const int plane = j / 9;
                const int32_t a = ca + (plane - 1) * s;
                const int32_t x = cx + j % 3 - 1;
                const int32_t y = cy + (j / 3) % 3 - 1;
                if (a < scaled.ccw_limit || a > scaled.cw_limit) {
                    continue;
                }
                if (x < 0 || x >= width || y < 0 || y >= height) {
                    continue;
                }
                if (cornerPhase && (CORNER_MASK_3D & (1u << j)) == 0) {
                    continue;
                }
                if (!cache.isInBounds(x, y, a)) {
                    conPrintf("ERROR: point out of bounds\n");
                    continue;
                }
                uint32_t& slot = cache.data[cache.getIndex(x, y, a)];
                if (slot == MISMATCH_NOT_COMPUTED) {
                    slot = computeMismatchError(x, y, sets[plane], map, width, height);
                }
                if (movesTo(slot, t, !cornerPhase)) {
                    t = slot;
                    bx = x;
                    by = y;
                    ba = a;
                }
            }
            if (t == 0) {
                cx = bx;
                cy = by;
                ca = ba;
                ++stepCount;
                break;
            }
            if (bx == cx && by == cy && ba == ca) {
                if (!cornerPhase) {
                    break;
                }
                cornerPhase = false;
            }
            ++stepCount;
            if (ba < ca) {
                // One pass turns by at most one step, so two of the three sets can be reused.
                // Going from 0 to -10 with s = 10, the low set becomes the centre, the old centre
                // becomes the high set, and only -20 is computed.
                sets[2].swap(sets[1]);
                sets[1].swap(sets[0]);
                transformEdges(scaledEdges, ba - s, 1.0f, 0, 0, sets[0], false);
            } else if (ba > ca) {
                sets[0].swap(sets[1]);
                sets[1].swap(sets[2]);
                transformEdges(scaledEdges, ba + s, 1.0f, 0, 0, sets[2], false);
            }
            cx = bx;
            cy = by;
            ca = ba;
        }
        c.x = cx;
        c.y = cy;
        // Wrapping waits until the walk is over, because the planes and the cache follow the angle
        // in plain steps of s and a jump of a full turn would break that.
        c.angle = wrapIntoLimits(ca, scaled.ccw_limit, scaled.cw_limit);
        c.error = t;
        // rotatedEdges no longer matches currentAngle after a move.
        currentAngle = 1000000;
    }
    return 0;
}

}  // namespace lmsx
