/*
 * Builds a multi-resolution edge model of a reference pattern, with level zero the finest. The
 * constructor picks the number of levels from the pattern size, and setup() then derives the
 * search and pattern rectangles, extracts edge points for each level and drops coarse levels that
 * are too weak. Each level holds one set of edge points plus a list of scales, and each scale has
 * its own size and rotation range. Levels are built upwards because the rotation step of one
 * limits the next. The current top level is shared between the pyramid and the caller's
 * parameters, and a failed setup leaves a code in m_status.
 */
#include "tools/pattern/ReferencePatternPyramid.h"

#include <algorithm>
#include <cstring>

#include "hal/CamHal.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/SinCosLookupTable.h"
#include "vision/ImageProcessing/EdgeSegmentFinder.h"
#include "vxworks/console.h"

namespace lmsx {

// ---- ScaledReferencePattern ----

bool ScaledReferencePattern::setup(int32_t level, float s, const std::vector<SimpleEdgePoint>& edges,
                                   const GeoRectangularROI& rect, const TY_GEO_SEARCH_PARAMETERS& params,
                                   int32_t stepLimit)
{
    scale = s;
    // Scale 1.0 copies the rectangle size directly, so the base pattern is free of float rounding.
    if (s == 1.0f) {
        width = static_cast<int32_t>(rect.width);
        height = static_cast<int32_t>(rect.height);
    } else {
        // Acts as a ceiling: a width of 101 at scale 0.5 gives 50.5, then 51.49999, and truncates
        // to 51, while a width of 100 gives 50.
        width = static_cast<int32_t>(static_cast<float>(rect.width) * s + 1.0f - 0.00001f);
        height = static_cast<int32_t>(static_cast<float>(rect.height) * s + 1.0f - 0.00001f);
    }
    configureRotation(level, edges, params, stepLimit);
    return true;
}

// Angles are in tenths of a degree, so 3600 is a full turn. The step is the angle that moves the
// farthest edge point by about one pixel: at a distance of 50, 1/50 radian is 1.146 degrees, which
// gives a step of 11.
void ScaledReferencePattern::configureRotation(int32_t level, const std::vector<SimpleEdgePoint>& edges,
                                               const TY_GEO_SEARCH_PARAMETERS& params, int32_t stepLimit)
{
    const float d = distanceToFarthestPoint(edges);
    int32_t step = 2 * stepLimit;
    if (d > 0.0f) {
        step = static_cast<int32_t>(static_cast<float>((1.0 / d) * 57.29577951307855) * 10.0f + 0.5f);
    }
    // The upper bound keeps a small pattern from stepping too coarsely, and it is also the step
    // used when the farthest distance is zero. The lower bound of 1 is needed because the loops
    // below would not end with a step of zero.
    step = std::max(1, std::min(step, 2 * stepLimit));
    rotation_step = step;
    ccw_limit = rotation_start = params.rotation_ccw_limit;
    cw_limit = rotation_stop = params.rotation_cw_limit;
    // Equal limits mean a single fixed angle, so start and stop stay at that value and no grid is
    // built.
    if (params.rotation_ccw_limit != params.rotation_cw_limit) {
        if (level > 0) {
            // Coarser levels look about one step beyond the limits. With limits of -100 and 100
            // and a step of 11 they become -112 and 110.
            ccw_limit = ccw_limit - 1 - step;
            cw_limit = cw_limit - 1 + step;
        }
        int32_t start = 0;
        // Both ends are walked out from zero in whole steps until they reach or pass their limit,
        // so angle zero lies on the grid. A limit of -112 with a step of 11 gives a start of -121.
        while (start > ccw_limit) {
            start -= step;
        }
        int32_t stop = 0;
        while (stop < cw_limit) {
            stop += step;
        }
        // Trims a grid that spans a full turn or more, so the same orientation is not listed at
        // both ends. With a step of 10, -1800 and 1800 are the same angle, and the stop moves back
        // to 1790.
        if (start + 3600 < stop && stop - start - 3600 >= step) {
            start += step;
            stop -= step;
        } else if (start + 3600 <= stop) {
            if (stop >= 1800) {
                stop -= step;
            } else {
                start += step;
            }
        }
        rotation_start = start;
        rotation_stop = stop;
    }
    // Runs after the grid is fixed, so rotation_start and rotation_stop keep the values worked out
    // from the narrower limits and only the two limits are opened up.
    if (params.rotation_ccw_limit == -1800 && params.rotation_cw_limit == 1800) {
        ccw_limit = -3600;
        cw_limit = 3600;
    }
}

// ---- ReferencePattern ----

ReferencePattern::ReferencePattern(const ReferencePattern&)
{
    // Nothing is carried over from the source, so levels must be built in place and not copied
    // between containers.
    conPrintf("Error: Unexpected call to ReferencePattern copy constructor\n");
}

// Leaves the target as it was; the console message is the only effect.
ReferencePattern& ReferencePattern::operator=(const ReferencePattern&)
{
    conPrintf("Error: Unexpected call to ReferencePattern assignment operator\n");
    return *this;
}

// Builds an ascending list of scales around 1.0 and sets up one ScaledReferencePattern for each.
// The edges are stored first because the later steps read them from the member.
bool ReferencePattern::setupScales(int32_t level, const std::vector<SimpleEdgePoint>& points,
                                   const GeoRectangularROI& rect, const TY_GEO_SEARCH_PARAMETERS& params,
                                   int32_t stepLimit)
{
    edges = points;
    const float far = distanceToFarthestPoint(edges);
    // One step moves the farthest point by about two pixels: a distance of 50 gives 0.04.
    scale_step = far > 0.0f ? 2.0f / far : 1.0f;
    float low = 1.0f;
    float high = 1.0f;
    if (params.scaling_enabled != 0) {
        // Half a step of slack lets the grid reach close to both limits. With a step of 0.04 and
        // limits 0.95 and 1.05 the range is 0.93 to 1.07, giving the scales 0.96, 1.0 and 1.04.
        low = params.min_scaling_factor - scale_step / 2.0f;
        high = params.max_scaling_factor + scale_step / 2.0f;
    }
    std::vector<float> scales{1.0f};
    base_scale_index = 0;
    float h = 0.0f;
    for (int k = 1; k < 10000; ++k) {
        h += scale_step;
        // Stops once both directions are out of range, so a range that is longer on one side is
        // still filled. The cap of 10000 bounds the loop when the step is tiny.
        if (1.0f - h < low && 1.0f + h > high) {
            break;
        }
        if (1.0f - h >= low) {
            // Inserting at the front keeps the list ascending but shifts 1.0 along, so the base
            // index must grow with it.
            scales.insert(scales.begin(), 1.0f - h);
            ++base_scale_index;
        }
        if (1.0f + h <= high) {
            scales.push_back(1.0f + h);
        }
    }
    scale_count = static_cast<int32_t>(scales.size());
    scaled_patterns.assign(scales.size(), ScaledReferencePattern());
    for (size_t i = 0; i < scales.size(); ++i) {
        scaled_patterns[i].setup(level, scales[i], edges, rect, params, stepLimit);
    }
    int32_t minX = 0;
    int32_t maxX = 0;
    int32_t minY = 0;
    int32_t maxY = 0;
    calculateEdgePointBoundingBox(minX, maxX, minY, maxY);
    centre_x = (minX + maxX) >> 1;
    centre_y = (minY + maxY) >> 1;
    // Strict comparisons at both ends mean that coordinates from -127 to 126 qualify, which fits a
    // signed byte with one value to spare.
    single_address_mode = (minX > -128 && maxX < 127 && minY > -128 && maxY < 127) ? 1 : 0;
    const ScaledReferencePattern& base = getBasePattern();
    const int32_t area = base.width * base.height;
    // Edge points per hundred pixels of the base pattern: 400 points in 100 by 50 give 8.0. An
    // empty area gives 0 rather than a division by zero.
    density = area > 0 ? static_cast<float>(edges.size() * 100) / static_cast<float>(area) : 0.0f;
    time_estimate_ns = params.time_estimate_factor * static_cast<int32_t>(edges.size()) * 15;
    return true;
}

// On a tie the lower index wins. If there are no scales, or none closer than 10, the result is
// 10000, which callers must not use as an index.
int32_t ReferencePattern::getIndexOfNearestScale(float s) const
{
    int32_t best = 10000;
    float bestDistance = 10.0f;
    for (int32_t i = 0; i < scale_count; ++i) {
        const float d = std::abs(scaled_patterns[static_cast<size_t>(i)].scale - s);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// A direction below 8 counts as valid. The result is truncated, so 99 of 199 gives 49 and fails
// the checks in setup(), which need at least 50.
int32_t ReferencePattern::calculateValidGradientPercent() const
{
    if (edges.empty()) {
        return 0;
    }
    size_t valid = 0;
    for (const SimpleEdgePoint& p : edges) {
        valid += p.direction < 8 ? 1 : 0;
    }
    return static_cast<int32_t>(valid * 100 / edges.size());
}

void ReferencePattern::calculateEdgePointBoundingBox(int32_t& minX, int32_t& maxX, int32_t& minY, int32_t& maxY) const
{
    minX = maxX = minY = maxY = 0;
    // An empty level reports a box of all zeros, so the centre becomes 0 and edges[0] is not
    // touched.
    if (edges.empty()) {
        return;
    }
    minX = maxX = edges[0].x;
    minY = maxY = edges[0].y;
    for (const SimpleEdgePoint& p : edges) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
}

// Resets the count and base index together with the vectors, because loops over the scales are
// bounded by scale_count and would otherwise index an empty vector.
void ReferencePattern::clear()
{
    scaled_patterns.clear();
    scale_count = 0;
    base_scale_index = 0;
    edges.clear();
}

// ---- ReferencePatternPyramid ----

ReferencePatternPyramid::ReferencePatternPyramid(TY_GEO_SEARCH_PARAMETERS& params, GeoSearchBasicTools& tools)
    : m_params(params), m_basic_tools(tools)
{
    // The rectangle's edges are inclusive: left 10 and right 89 make a width of 80.
    const uint32_t w = params.pattern_roi.right - params.pattern_roi.left + 1;
    const uint32_t h = params.pattern_roi.bottom - params.pattern_roi.top + 1;
    int32_t top = 0;
    const uint32_t limits[] = {319, 159, 79, 39, 19, 9};
    for (int32_t i = 0; i < 6; ++i) {
        // Both sides must exceed the limit, so the shorter one decides. A pattern of 80 by 200
        // passes at 79 and gets top level 4, where halving per level leaves 5 pixels of the 80.
        if (w > limits[i] && h > limits[i]) {
            top = 6 - i;
            break;
        }
    }
    if (top == 0) {
        conPrintf("Pattern ROI is too small.\n");
        m_valid = false;
        m_status = 2;
    }
    m_levels = std::vector<ReferencePattern>(static_cast<size_t>(top + 1));
    m_top_level = m_allocated_top_level = top;
}

// Returns early for a pattern the constructor rejected, before m_status is cleared, so the code
// set there survives.
bool ReferencePatternPyramid::setup()
{
    if (!m_valid) {
        return false;
    }
    m_status = 0;
    m_search_rois.assign(static_cast<size_t>(m_top_level + 1), GeoRectangularROI());
    m_pattern_rois.assign(static_cast<size_t>(m_top_level + 1), GeoRectangularROI());
    m_search_rois[0] = m_params.search_roi;
    m_search_rois[0].recompute();
    CamHal* hal = m_basic_tools.hal;
    for (int32_t l = 1; l <= m_top_level; ++l) {
        uint32_t w = 0;
        uint32_t h = 0;
        if (hal != nullptr) {
            hal->getDecimatedFov(static_cast<uint32_t>(l), w, h);
        }
        // Each level is decimated from the one below it, so the levels must be filled in ascending
        // order.
        m_search_rois[static_cast<size_t>(l)].decimateFrom(m_search_rois[static_cast<size_t>(l - 1)], w, h);
    }
    const GeoRectangularROI& s0 = m_search_rois[0];
    // The pattern rectangle is stored relative to the search rectangle, the frame in which edge
    // points are found. A pattern at 120 in a search area starting at 100 is kept as 20.
    m_pattern_rois[0].initialize(m_params.pattern_roi.left - s0.left, m_params.pattern_roi.top - s0.top,
                                 m_params.pattern_roi.right - s0.left, m_params.pattern_roi.bottom - s0.top);
    for (int32_t l = 1; l <= m_top_level; ++l) {
        const GeoRectangularROI& s = m_search_rois[static_cast<size_t>(l)];
        m_pattern_rois[static_cast<size_t>(l)].decimateFrom(m_pattern_rois[static_cast<size_t>(l - 1)], s.width,
                                                            s.height);
    }
    if (!setupPyramidLevels()) {
        return false;
    }
    for (int32_t l = 0; l < m_top_level; ++l) {
        // The first level with fewer than half valid directions becomes the top itself, so every
        // level below the top has passed.
        if (level(l).calculateValidGradientPercent() <= 49) {
            m_top_level = l;
            m_params.top_search_level = l;
            break;
        }
    }
    m_top_level = checkDensityReduction();
    for (int32_t l = 1; l <= m_top_level; ++l) {
        // A level needs at least five points. The first one short of that is removed along with
        // everything above it.
        if (level(l).edges.size() <= 4) {
            m_top_level = l - 1;
            break;
        }
    }
    // m_params refers to the caller's structure, so the final top level is passed back through it.
    m_params.top_search_level = m_top_level;
    if (m_top_level != m_allocated_top_level) {
        // flushExtraLevels uses the old m_allocated_top_level as its upper bound, so that value is
        // updated only afterwards.
        flushExtraLevels();
        m_allocated_top_level = m_top_level;
    }
    // At least levels zero and one must remain. This check comes first because the ones below read
    // level(1).
    if (m_top_level <= 0) {
        conPrintf("Edge density check failed.\n");
        m_status = 16;
        return false;
    }
    if (level(1).edges.size() <= 9) {
        conPrintf("Too few points at level one.\n");
        m_status = 1024;
        return false;
    }
    if (level(1).calculateValidGradientPercent() <= 49 || level(0).calculateValidGradientPercent() <= 49) {
        conPrintf("Either level zero or level one did not have a high enough\n");
        conPrintf("percentage of edges with a valid gradient direction.\n");
        m_status = 2048;
        return false;
    }
    return true;
}

// Only a failure at level zero returns false. If a coarser level yields no edges, the top is
// lowered to the last level built and the call still succeeds.
bool ReferencePatternPyramid::setupPyramidLevels()
{
    m_params.top_search_level = m_top_level;
    const GeoRectangularROI& s0 = m_search_rois[0];
    std::vector<uint8_t> directions(static_cast<size_t>(s0.width) * s0.height);
    if (m_basic_tools.hal != nullptr) {
        m_basic_tools.hal->decimate(m_top_level, false);
    }
    const int32_t topLevel = m_top_level;
    for (int32_t l = 0; l <= topLevel; ++l) {
        const GeoRectangularROI& s = m_search_rois[static_cast<size_t>(l)];
        const GeoRectangularROI& p = m_pattern_rois[static_cast<size_t>(l)];
        int32_t mean = 0;
        if (!m_basic_tools.prepareLevel(l, s, m_params, mean)) {
            m_top_level = m_params.top_search_level = std::max(0, l - 1);
            if (l == 0) {
                conPrintf("There are no edges in the ReferencePatternPyramid at level zero.\n");
                m_status = 4;
                return false;
            }
            return true;
        }
        const auto w = static_cast<int32_t>(s.width);
        const auto h = static_cast<int32_t>(s.height);
        m_params.edge_mean = mean;
        if (l == 0) {
            // Level zero records its mean, and coarser levels take it over when the flag is set.
            // This has to be settled before edgeThinning is handed m_params.
            m_params.reference_edge_mean = m_params.edge_mean;
        } else if (m_params.use_reference_edge_mean != 0) {
            m_params.edge_mean = m_params.reference_edge_mean;
        }
        std::vector<SimpleEdgePoint> candidates;
        m_basic_tools.edgeThinning(l, m_params, w, h, directions.data(), m_basic_tools.edgeImage, candidates);
        std::vector<SimpleEdgePoint> points;
        for (SimpleEdgePoint q : candidates) {
            // Moves the point from search to pattern coordinates and then drops whatever lies
            // outside the pattern rectangle.
            q.x -= static_cast<int32_t>(p.left);
            q.y -= static_cast<int32_t>(p.top);
            if (q.x >= 0 && q.x < static_cast<int32_t>(p.width) && q.y >= 0 && q.y < static_cast<int32_t>(p.height)) {
                points.push_back(q);
            }
        }
        // applyMasks makes a single forward pass and relies on this order. It also needs
        // coordinates counted from the corner, so centring comes later.
        std::sort(points.begin(), points.end(), pointLesser);
        applyMasks(l, points);
        if (points.empty()) {
            if (l == 0) {
                conPrintf("There are no edges in the ReferencePatternPyramid at level zero.\n");
                m_status = 4;
                return false;
            }
            m_top_level = m_params.top_search_level = l - 1;
            return true;
        }
        if (l == 0) {
            if (!cullShortEdges(points, p)) {
                conPrintf("Found no edges greater than the minimum acceptable edge\n");
                conPrintf("length in the reference pattern ROI.\n");
                m_status = 8;
                return false;
            }
        } else {
            // Level zero is centred inside cullShortEdges; the other levels are centred here. With
            // a width of 81 the shift is 40, so x = 0 becomes -40.
            for (SimpleEdgePoint& q : points) {
                q.x -= static_cast<int32_t>(p.width >> 1);
                q.y -= static_cast<int32_t>(p.height >> 1);
            }
        }
        // configureRotation doubles this value for its cap, so a level may step at most twice as
        // far as the one below: a step of 11 allows up to 22.
        const int32_t stepLimit = l == 0 ? 1800 : level(l - 1).getBasePattern().rotation_step;
        level(l).setupScales(l, points, p, m_params, stepLimit);
    }
    return true;
}

// Keeps the points that lie in a mask segment, or all of them when there is no mask. Points and
// segments must both be ordered by row and then by x, because the segment pointer only moves
// forward.
void ReferencePatternPyramid::applyMasks(int32_t l, std::vector<SimpleEdgePoint>& points) const
{
    const ROIData* region = m_params.roi_mask_segments_ptr;
    if (region == nullptr) {
        return;
    }
    std::vector<SimpleEdgePoint> kept;
    const ROIData::segmentList* seg = region->m_segments;
    for (const SimpleEdgePoint& q : points) {
        // Mask segments use level-zero pixels, so the point is scaled up: x = 5 at level 2 is
        // tested as 20.
        const int32_t x = q.x << l;
        const int32_t y = q.y << l;
        while (seg != nullptr && (seg->row < y || (seg->row == y && seg->x_end < x))) {
            seg = seg->next;
        }
        if (seg == nullptr) {
            // Once the segments run out, the remaining points lie beyond the last one and are
            // dropped.
            break;
        }
        if (seg->row == y && x >= seg->x_start && x <= seg->x_end) {
            kept.push_back(q);
        }
    }
    points.swap(kept);
}

bool ReferencePatternPyramid::cullShortEdges(std::vector<SimpleEdgePoint>& points, const GeoRectangularROI& rect)
{
    const EdgeSegmentFinder finder(1, true);
    EdgeSegmentList segments;
    const int32_t minimum = m_params.min_reference_edge_length;
    // The finder takes an exclusive length, so a minimum of 10 is passed as 9. The guard stops a
    // minimum of zero from wrapping to a huge unsigned value.
    finder.findEdgeSegmentsLongerThan(points, segments, minimum > 0 ? static_cast<uint32_t>(minimum - 1) : 0u);
    m_segment_count = static_cast<int32_t>(segments.size());
    m_longest_segment = 0;
    points.clear();
    for (const EdgeSegment& segment : segments) {
        m_longest_segment = std::max(m_longest_segment, static_cast<int32_t>(segment.size()));
        for (SimpleEdgePoint q : segment) {
            // The points are rebuilt segment by segment and centred on the pattern, so they leave
            // here in segment order and no longer in sorted order.
            q.x -= static_cast<int32_t>(rect.width >> 1);
            q.y -= static_cast<int32_t>(rect.height >> 1);
            points.push_back(q);
        }
    }
    return !points.empty();
}

// Each level must keep at least half the density of the one directly below. Densities of 8, 6 and
// 2.5 give 75 and about 42 percent, so the result is level 1. A level zero with almost no edges
// returns 0, which setup() treats as failure.
int32_t ReferencePatternPyramid::checkDensityReduction() const
{
    if (level(0).density <= 0.0001f) {
        return 0;
    }
    for (int32_t i = 1; i <= m_top_level; ++i) {
        const float below = level(i - 1).density;
        if (below <= 0.0f || level(i).density * 100.0f / below < 50.0f) {
            return i - 1;
        }
    }
    return m_top_level;
}

// Empties the dropped levels but leaves their entries in m_levels, so the vector keeps its size.
void ReferencePatternPyramid::flushExtraLevels()
{
    for (int32_t l = m_top_level + 1; l <= m_allocated_top_level; ++l) {
        level(l).clear();
    }
}

void ReferencePattern::printScales(int32_t level) const
{
    conPrintf("Reference Pattern (Level %d)\n", level);
    conPrintf("Scaling Step: %5.3f\n", static_cast<double>(scale_step));
    for (int32_t i = 0; i < scale_count; ++i) {
        conPrintf("%2d  %5.3f%s\n", i, static_cast<double>(scaled_patterns[static_cast<size_t>(i)].scale),
                  i == base_scale_index ? "  BASE" : "");
    }
}

void ReferencePatternPyramid::printInputSummary() const
{
    const TY_GEO_SEARCH_PARAMETERS& p = m_params;
    conPrintf("Reference Pattern Pyramid Input Summary\n");
    conPrintf("image_dim_x = %d, image_dim_y = %d\n", p.image_dim_x, p.image_dim_y);
    conPrintf("pattern_roi = (%d, %d) to (%d, %d)\n", p.pattern_roi.left, p.pattern_roi.top, p.pattern_roi.right,
              p.pattern_roi.bottom);
    conPrintf("search_roi = (%d, %d) to (%d, %d)\n", p.search_roi.left, p.search_roi.top, p.search_roi.right,
              p.search_roi.bottom);
    conPrintf("min_scaling_factor = %f, max_scaling_factor = %f\n", static_cast<double>(p.min_scaling_factor),
              static_cast<double>(p.max_scaling_factor));
    conPrintf("using_adaptive_threshold = %d, fixed_threshold = %d, is_ref_image = %d\n", p.using_adaptive_threshold,
              p.fixed_threshold, p.is_ref_image);
}

// Prints one row per scale and then one row per level. Both tables stop at m_top_level, so dropped
// levels do not appear.
void ReferencePatternPyramid::printPyramidSummary() const
{
    conPrintf("Level     Scale     Edges  Rot Step Rot Start Rot Stop CCW Limit CW Limit\n");
    for (int32_t l = 0; l <= m_top_level; ++l) {
        const ReferencePattern& r = level(l);
        for (const ScaledReferencePattern& s : r.scaled_patterns) {
            conPrintf("%5d %9.3f %9d %9d %9d %8d %9d %8d\n", l, static_cast<double>(s.scale),
                      static_cast<int>(r.edges.size()), s.rotation_step, s.rotation_start, s.rotation_stop,
                      s.ccw_limit, s.cw_limit);
        }
    }
    conPrintf("Level Density Scale Step   Time Est  Addr Mode  CPU Addr  FPGA Addr\n");
    for (int32_t l = 0; l <= m_top_level; ++l) {
        const ReferencePattern& r = level(l);
        conPrintf("%5d %7.3f %10.4f %10d %10s 0x%08x 0x%08x\n", l, static_cast<double>(r.density),
                  static_cast<double>(r.scale_step), r.time_estimate_ns, r.single_address_mode != 0 ? "single" : "double",
                  r.cpu_address, r.fpga_address);
    }
}

void ReferencePatternPyramid::printLevelRectangles() const
{
    // Counts by the rectangle list, which is sized before any levels are dropped, so it can show
    // more levels than printPyramidSummary. Before setup() fills the list, nothing is printed.
    for (size_t l = 0; l < m_search_rois.size(); ++l) {
        conPrintf("\tlevel %d:  %3d, %3d\n", static_cast<int>(l), m_search_rois[l].width, m_search_rois[l].height);
    }
}

}  // namespace lmsx
