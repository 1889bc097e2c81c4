// The coarse-to-fine search over position, rotation and scale.
#include <algorithm>
#include <memory>

#include "hal/CamHal.h"
#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/ChamferMismatchMinimizer.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/ReferencePatternPyramid.h"
#include "vxworks/console.h"

namespace lmsx {

// The first level, going down, at which scales are tried. The top level is left to the base scale
// to keep its many starts affordable in number. With scaling off, -1 lies below every level, so
// chooseScalesToExamine gives each start the base scale alone.
int32_t computeFirstScalingLevel(const TY_GEO_SEARCH_PARAMETERS& params)
{
    return params.scaling_enabled != 0 ? params.top_search_level - 1 : -1;
}

// From this level down, matches must pass patternVerification. The top level is judged by its
// mismatch error alone.
int32_t computeFirstPatternVerificationLevel(const TY_GEO_SEARCH_PARAMETERS& params)
{
    return params.top_search_level - 1;
}

// Allowed mean distance-map value per pattern edge. A pattern of 200 edges may reach an error of
// 2000 at the top level but only 600 below it.
int32_t computeErrorThresholdMultiplier(int32_t level, const TY_GEO_SEARCH_PARAMETERS& params)
{
    return level == params.top_search_level ? 10 : 3;
}

// Levels from v upward accept 20 less than the configured level, so that a coarse image does not
// lose a match that finer levels would confirm. An acceptance of 70 gives 50 there and 70 below.
// The floor of 0 keeps the cast to unsigned from wrapping.
uint32_t chooseEdgeMatchThreshold(int32_t level, int32_t v, const TY_GEO_SEARCH_PARAMETERS& params)
{
    if (level == 0 || level < v) {
        return static_cast<uint32_t>(params.acceptance_level);
    }
    return static_cast<uint32_t>(std::max(params.acceptance_level - 20, 0));
}

// Above level 0 the gradient score may be a further 20 lower than the edge score. With an
// acceptance of 70, level v asks for 50 and 30, and the levels between it and 0 ask for 70 and 50.
uint32_t chooseGradientMatchThreshold(int32_t level, int32_t, uint32_t edgeAcceptance,
                                      const TY_GEO_SEARCH_PARAMETERS&)
{
    if (level == 0) {
        return edgeAcceptance;
    }
    return edgeAcceptance >= 20 ? edgeAcceptance - 20 : 0;
}

void chooseTopLevelStartingPoints(TY_GEO_SEARCH_PARAMETERS& params, std::vector<SearchPoint>& starts,
                                  std::vector<MatchPoint>& candidates)
{
    const int32_t l = params.search_start_level;
    const ReferencePattern& pattern = params.reference_pyramid_ptr->level(l);
    const ScaledReferencePattern& base = pattern.getBasePattern();
    const std::vector<SimpleEdgePoint>& edges = params.acquired_pyramid_ptr->levels[l].edges;
    // Every grid position is paired with every angle: 300 positions over -10 to 10 in steps of 5
    // make 1500 starts. rotation_step must be positive, or the loop would not end. The edges read
    // here are the start grid that AcquiredImagePyramid::setup left at this level.
    for (int32_t angle = base.rotation_start; angle <= base.rotation_stop; angle += base.rotation_step) {
        for (const SimpleEdgePoint& e : edges) {
            starts.emplace_back(&candidates, e.x, e.y, angle, pattern.base_scale_index, GEO_UNEVALUATED_ERROR);
        }
    }
}

// The top level always goes to the software minimizer, and level 0 does too unless scaling is on.
// Where the hardware is preferred, hardwareReady still has the last word.
bool GeoSearchBasicTools::useHardwareMinimizer(int32_t level, const TY_GEO_SEARCH_PARAMETERS& params) const
{
    bool hardware = false;
    if (level == 0) {
        hardware = params.scaling_enabled != 0;
    } else {
        hardware = level != params.top_search_level;
    }
    return hardware && hardwareReady(level, params);
}

bool GeoSearchBasicTools::hardwareReady(int32_t level, const TY_GEO_SEARCH_PARAMETERS& params) const
{
    // The assist reads the level's template and distance map in FPGA memory:
    // without both (assistance off, or a load or map that failed) the
    // software minimizer does the same job.
    if (forceSoftwareMinimizer || hal == nullptr || params.hw_assist == 0 || !hal->isHwChamferAvailable()) {
        return false;
    }
    const ReferencePattern& pattern = params.reference_pyramid_ptr->level(level);
    return pattern.template_loaded && params.distance_map_loaded[level] != 0;
}

void GeoSearchBasicTools::runMinimizer(int32_t level, std::vector<MatchPoint>& candidates,
                                       TY_GEO_SEARCH_PARAMETERS& params)
{
    const ReferencePattern& pattern = params.reference_pyramid_ptr->level(level);
    const AcquiredImage& image = params.acquired_pyramid_ptr->levels[level];
    const bool top = level == params.top_search_level;
    const ScaledReferencePattern& base = pattern.getBasePattern();
    // Starts at the top level already cover all angles, so only x and y are refined there. Below
    // it the angle is refined too, unless the pattern has no rotation range.
    const bool rotate = !top && (base.rotation_start != 0 || base.rotation_stop != 0);
    // The engine lives for this call only. A software minimizer therefore starts with a fresh
    // cache and cannot reuse mismatches from another level or image.
    std::unique_ptr<ChamferMismatchMinimizer> engine;
    if (useHardwareMinimizer(level, params)) {
        engine = std::make_unique<HardwareCMM>(*this);
    } else {
        engine = std::make_unique<SoftwareCMM>();
    }
    if (rotate) {
        engine->searchXYR(candidates, pattern, image, params.distance_maps[level], top, *this);
    } else {
        engine->searchXY(candidates, pattern, image, params.distance_maps[level], top, *this);
    }
}

// Each level turns current into candidates, minimizes them and leaves the survivors in next, which
// becomes current one level down. Level 0 writes to finals instead. A time-out above level 0 ends
// the search before anything is added to finals; one during level 0 keeps the matches found so
// far.
void GeoSearchBasicTools::searchPyramid(TY_GEO_SEARCH_PARAMETERS& params, std::vector<FinalMatchPoint>& finals)
{
    std::vector<SearchPoint> current;
    std::vector<SearchPoint> next;
    std::vector<MatchPoint> candidates;
    int32_t l = params.search_start_level;
    chooseTopLevelStartingPoints(params, current, candidates);
    while (l >= 0) {
        if (current.empty()) {
            break;
        }
        // searchLevel0 stops once it has enough matches, so the starts with the lowest error from
        // the level above must come first. The stable sort keeps equal ones in their order.
        if (l == 0) {
            std::stable_sort(current.begin(), current.end(), previousErrorLesser);
        }
        // Starts refer to candidates by index, so the old indices mean nothing once this is
        // cleared. chooseScalesToExamine must follow at once to set them anew.
        candidates.clear();
        chooseScalesToExamine(l, current, candidates, params);
        if (l > 0) {
            searchPyramidLevel(l, current, candidates, next, params);
            if (hasTimedOut()) {
                break;
            }
            current.clear();
            current.swap(next);
        } else {
            searchLevel0(current, candidates, finals, params);
        }
        --l;
    }
}

// Gives each start a contiguous run of candidates, one per scale, and records its first and last
// index. Above the first scaling level that is the base scale alone, at that level all scales, and
// below it only those near the scale found one level up.
void GeoSearchBasicTools::chooseScalesToExamine(int32_t level, std::vector<SearchPoint>& starts,
                                                std::vector<MatchPoint>& candidates, TY_GEO_SEARCH_PARAMETERS& params)
{
    const ReferencePattern& pattern = params.reference_pyramid_ptr->level(level);
    const int32_t b = pattern.base_scale_index;
    const int32_t count = pattern.scale_count;
    const int32_t first = computeFirstScalingLevel(params);
    for (size_t i = 0; i < starts.size(); ++i) {
        SearchPoint& s = starts[i];
        s.matchPoints = &candidates;
        if (level > first) {
            candidates.emplace_back(s.x, s.y, s.angle, b);
            s.firstMatchIndex = s.lastMatchIndex = static_cast<int32_t>(candidates.size() - 1);
            continue;
        }
        const size_t before = candidates.size();
        const int32_t centre = level == first ? b : s.scaleIndex;
        float lo = 0.0f;
        float hi = 0.0f;
        if (level < first) {
            // The window reaches 1.1 steps of the coarser level to either side, the extra tenth
            // covering rounding at the edges. A scale of 1.00 with a coarser step of 0.02 gives
            // 0.978 to 1.022.
            const auto d = static_cast<float>(1.1 * static_cast<double>(
                                                        params.reference_pyramid_ptr->level(level + 1).scale_step));
            const float sc = centre >= 0 && centre < count ? pattern.getScaledPattern(centre).scale : 1.0f;
            lo = sc - d;
            hi = sc + d;
        }
        auto take = [&](int32_t index, bool upward) {
            if (index < 0 || index >= count) {
                return;
            }
            if (level < first) {
                const float sc = pattern.getScaledPattern(index).scale;
                if ((upward && sc > hi) || (!upward && sc < lo)) {
                    return;
                }
            }
            candidates.emplace_back(s.x, s.y, s.angle, index);
        };
        take(centre, true);
        // Scales are taken outward from the centre: with centre 3 of 7 the order is 3, 4, 2, 5, 1,
        // 6, 0. The order matters, because selectBestMatch keeps the first of equal errors, so the
        // nearest scale wins a tie. The bound on k is large enough to reach both ends from any
        // centre; take drops indices out of range.
        for (int32_t k = 1; k < count + std::abs(centre) + 1; ++k) {
            take(centre + k, true);
            take(centre - k, false);
        }
        if (candidates.size() > before) {
            s.firstMatchIndex = static_cast<int32_t>(before);
            s.lastMatchIndex = static_cast<int32_t>(candidates.size() - 1);
        }
    }
}

// Returns the lowest error in the start's run, the earliest among equals, or null when the start
// has no candidates. The pointer leads into candidates, so that vector must not grow while it is
// in use.
MatchPoint* GeoSearchBasicTools::selectBestMatch(int32_t, SearchPoint& start, std::vector<MatchPoint>& candidates)
{
    if (start.firstMatchIndex < 0) {
        return nullptr;
    }
    int32_t best = start.lastMatchIndex;
    if (start.firstMatchIndex != start.lastMatchIndex) {
        best = start.firstMatchIndex;
        for (int32_t i = start.firstMatchIndex + 1; i <= start.lastMatchIndex; ++i) {
            if (candidates[static_cast<size_t>(i)].error < candidates[static_cast<size_t>(best)].error) {
                best = i;
            }
        }
    }
    start.bestMatchIndex = best;
    return &candidates[static_cast<size_t>(best)];
}

void GeoSearchBasicTools::selectBestMatches(int32_t level, std::vector<SearchPoint>& starts,
                                            std::vector<MatchPoint>& candidates, std::vector<MatchPoint*>& best)
{
    for (SearchPoint& s : starts) {
        if (MatchPoint* m = selectBestMatch(level, s, candidates)) {
            best.push_back(m);
        }
    }
}

int32_t GeoSearchBasicTools::copyMatchToNextLevel(const MatchPoint& candidate, bool addNeighbours,
                                                  const ReferencePattern& pattern, const ReferencePattern& finer,
                                                  std::vector<SearchPoint>& next, std::vector<MatchPoint>& candidates)
{
    // Scale indices differ between levels, so the scale value itself is matched to the nearest one
    // in the finer pattern. If none is found, the base scale is used.
    const float s = pattern.getScaledPattern(candidate.scaleIndex).scale;
    int32_t n = finer.getIndexOfNearestScale(s);
    if (n < 0 || n >= finer.scale_count) {
        n = finer.base_scale_index;
    }
    const ScaledReferencePattern& target = finer.getScaledPattern(n);
    // One pixel here is two on the finer level: (13, 20) becomes (26, 40), and the neighbours
    // start at (24, 38), (24, 42), (28, 38) and (28, 42). The angle is clamped to the finer
    // pattern's limits. The error goes along to rank the starts at level 0.
    const int32_t x = 2 * candidate.x;
    const int32_t y = 2 * candidate.y;
    const int32_t angle = std::min(std::max(candidate.angle, target.ccw_limit), target.cw_limit);
    next.emplace_back(&candidates, x, y, angle, n, candidate.error);
    if (addNeighbours) {
        const int32_t offsets[4][2] = {{-2, -2}, {-2, 2}, {2, -2}, {2, 2}};
        for (const auto& o : offsets) {
            next.emplace_back(&candidates, x + o[0], y + o[1], angle, n, candidate.error);
        }
    }
    return 1;
}

// Minimizes all candidates in one batch, keeps the best scale of each start, then filters.
// Verification runs last, so poses already ruled out by error, duplication or angle never reach
// it.
void GeoSearchBasicTools::searchPyramidLevel(int32_t level, std::vector<SearchPoint>& starts,
                                             std::vector<MatchPoint>& candidates, std::vector<SearchPoint>& next,
                                             TY_GEO_SEARCH_PARAMETERS& params)
{
    const ReferencePattern& pattern = params.reference_pyramid_ptr->level(level);
    const ReferencePattern& finer = params.reference_pyramid_ptr->level(level - 1);
    // Extra starts around a match help the finer level out of a wrong local minimum. They multiply
    // the starts by five, so they are added only for the steps down from levels 2 and 1.
    const bool addNeighbours = params.local_minima_avoidance != 0 && level <= 2;
    const int32_t v = computeFirstPatternVerificationLevel(params);
    const uint32_t e = chooseEdgeMatchThreshold(level, v, params);
    const uint32_t g = chooseGradientMatchThreshold(level, v, e, params);
    const auto limit = static_cast<uint32_t>(pattern.edges.size()) *
                       static_cast<uint32_t>(computeErrorThresholdMultiplier(level, params));
    runMinimizer(level, candidates, params);
    std::vector<MatchPoint*> best;
    selectBestMatches(level, starts, candidates, best);
    markDuplicateMatches(best, pattern.getBasePattern().rotation_step);
    for (MatchPoint* m : best) {
        if (hasTimedOut()) {
            break;
        }
        // The error limit holds at v and above, verification at v and below. With a top level of
        // 4, level 4 uses the limit alone, level 3 both, and levels 2 and 1 verification alone.
        if (level >= v && m->error > limit) {
            continue;
        }
        if (m->duplicate != 0) {
            continue;
        }
        const ScaledReferencePattern& scaled = pattern.getScaledPattern(m->scaleIndex);
        // The minimizer may have turned the pose beyond the range allowed for its scale, so the
        // angle is tested again after it has run.
        if (m->angle < scaled.ccw_limit || m->angle > scaled.cw_limit) {
            continue;
        }
        if (level <= v && !patternVerification(level, *m, e, g, params)) {
            continue;
        }
        copyMatchToNextLevel(*m, addNeighbours, pattern, finer, next, candidates);
    }
}

void GeoSearchBasicTools::searchAllScales(int32_t level, SearchPoint& start, std::vector<MatchPoint>& candidates,
                                          TY_GEO_SEARCH_PARAMETERS& params)
{
    if (start.firstMatchIndex < 0) {
        return;
    }
    // Scales are minimized one at a time through a vector of one, not as a batch, so that a
    // perfect fit can end the loop. Scales after it keep their unsearched error, which cannot win:
    // selectBestMatch moves only to a strictly lower value, and nothing is below 0.
    std::vector<MatchPoint> one(1);
    for (int32_t i = start.firstMatchIndex; i <= start.lastMatchIndex; ++i) {
        one[0] = candidates[static_cast<size_t>(i)];
        runMinimizer(level, one, params);
        candidates[static_cast<size_t>(i)] = one[0];
        if (one[0].error == 0) {
            break;
        }
    }
}

void GeoSearchBasicTools::searchLevel0(std::vector<SearchPoint>& starts, std::vector<MatchPoint>& candidates,
                                       std::vector<FinalMatchPoint>& finals, TY_GEO_SEARCH_PARAMETERS& params)
{
    const ReferencePattern& pattern = params.reference_pyramid_ptr->level(0);
    const uint32_t e = static_cast<uint32_t>(params.acceptance_level);
    const uint32_t g = e;
    const ScaledReferencePattern& base = pattern.getBasePattern();
    // Two matches must lie at least about half the pattern's shorter side apart. The limit is
    // squared to compare without a root: a base of 60 by 40 gives r = 20 and a limit of 400.
    const auto r = static_cast<uint32_t>(std::min(base.width, base.height) / 2);
    const uint32_t limit = r * r;
    for (SearchPoint& s : starts) {
        if (hasTimedOut()) {
            break;
        }
        // Starts near an accepted match are dropped before the costly minimizing. The test is
        // repeated afterwards, since the minimizer can move a distant start onto the same match.
        if (s.firstMatchIndex < 0 || isTooClose(candidates[static_cast<size_t>(s.firstMatchIndex)], finals, limit)) {
            continue;
        }
        searchAllScales(0, s, candidates, params);
        MatchPoint* best = selectBestMatch(0, s, candidates);
        if (best == nullptr || isTooClose(*best, finals, limit)) {
            continue;
        }
        const ScaledReferencePattern& scaled = pattern.getScaledPattern(best->scaleIndex);
        if (best->angle < scaled.ccw_limit || best->angle > scaled.cw_limit) {
            continue;
        }
        // Cleared before each verification, so that a match cannot report segment counts left over
        // from an earlier candidate.
        lastMissingSegments = 0;
        lastExtraSegments = 0;
        if (!patternVerification(0, *best, e, g, params)) {
            continue;
        }
        FinalMatchPoint f(*best);
        f.resultCounters[2] = lastMissingSegments;
        f.resultCounters[3] = lastExtraSegments;
        finals.push_back(f);
        if (static_cast<int32_t>(finals.size()) >= params.search_count) {
            break;
        }
    }
    // Matches were accepted in the order of their starts, which ranks them by the coarser level's
    // error. The final order has to come from the verified results.
    if (finals.size() > 1) {
        std::stable_sort(finals.begin(), finals.end(), isFinalMatchPointBetter);
    }
}

// Tells whether the pattern's position at level 2 is ambiguous: eight starts around it are
// minimized, and 1 is returned as soon as one ends elsewhere than the first. 0 means that all
// agreed, or that the search starts at level 1 or 0 and nothing was tested.
int32_t GeoSearchBasicTools::checkTransVariation(TY_GEO_SEARCH_PARAMETERS& params)
{
    if (params.search_start_level <= 1) {
        return 0;
    }
    // Centre of the pattern region relative to the search region, divided by 4 for two halvings. A
    // pattern from 100 to 199 in a search region starting at 20 gives (100 + 50 - 20) / 4 = 32, so
    // x starts at 30, 32 or 34.
    const int32_t cx = (static_cast<int32_t>(params.pattern_roi.left) +
                        static_cast<int32_t>((params.pattern_roi.right - params.pattern_roi.left + 1) / 2) -
                        static_cast<int32_t>(params.search_roi.left)) /
                       4;
    const int32_t cy = (static_cast<int32_t>(params.pattern_roi.top) +
                        static_cast<int32_t>((params.pattern_roi.bottom - params.pattern_roi.top + 1) / 2) -
                        static_cast<int32_t>(params.search_roi.top)) /
                       4;
    const ReferencePattern& pattern = params.reference_pyramid_ptr->level(2);
    const AcquiredImage& image = params.acquired_pyramid_ptr->levels[2];
    const int32_t offsets[8][2] = {{-2, -2}, {-2, 2}, {2, -2}, {2, 2}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}};
    MatchPoint reference;
    for (int i = 0; i < 8; ++i) {
        std::vector<MatchPoint> one{MatchPoint(cx + offsets[i][0], cy + offsets[i][1], 0, pattern.base_scale_index)};
        // The hardware minimizer where its template and map exist, else the
        // software one, which finds the same minimum.
        if (hardwareReady(2, params)) {
            HardwareCMM engine(*this);
            engine.searchXY(one, pattern, image, params.distance_maps[2], false, *this);
        } else {
            SoftwareCMM engine;
            engine.searchXY(one, pattern, image, params.distance_maps[2], false, *this);
        }
        if (i == 0) {
            reference = one[0];
        } else if (!(one[0] == reference)) {
            return 1;
        }
    }
    return 0;
}

void GeoSearchBasicTools::handleTimeOut(int32_t level, int32_t startLevel, const std::vector<SearchPoint>& starts,
                                        const std::vector<SearchPoint>& next) const
{
    conPrintf("WARNING: GSBT::searchPyramid timed out at level %d\n", level);
    conPrintf("    Search started at level %d\n", startLevel);
    // searchPyramidLevel puts five entries in next for each match when neighbours are added, so
    // the number kept can exceed the number of starts.
    conPrintf("    Level %d had %d starting points of which %d were kept\n", level, static_cast<int>(starts.size()),
              static_cast<int>(next.size()));
    conPrintf("    Time out is set to %ld milliseconds\n", static_cast<long>(timeLimit));
}

}  // namespace lmsx
