// Verification of a candidate pose against the acquired image of its level.
#include <algorithm>
#include <cstring>

#include "runtime/rootwork/ROIData.h"
#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/ReferencePatternPyramid.h"
#include "tools/pattern/SinCosLookupTable.h"
#include "tools/pattern/TwoDMap.h"
#include "vision/ImageProcessing/EdgeSegmentFinder.h"

namespace lmsx {

namespace {

// Directions run from 0 to 7 round a circle, and two agree when they are equal or neighbours: 0
// accepts 7, 0 and 1, and 7 accepts 6, 7 and 0. A value above 7 on either side never agrees, so an
// undefined direction cannot count as a match.
bool compatible(uint32_t a, uint32_t b)
{
    return a <= 7 && b <= 7 && (b == a || b == (a + 7) % 8 || b == (a + 1) % 8);
}

// Walks the cells of the map and fetches for each the image pixel it falls on, so that the image
// is seen in the unrotated frame of the pattern. Going from map to image gives every cell an
// answer, where plotting image pixels into the map could leave holes. The map centre lands on the
// candidate position.
void computeTransformedDistanceMap(const MatchPoint& candidate, TwoDMap& map, const AcquiredImage& image)
{
    const SinCosLookupTable* table = SinCosLookupTable::getInstance();
    const int32_t sn = table->sin(candidate.angle);
    const int32_t cs = table->cos(candidate.angle);
    const int32_t hr = map.rows / 2;
    const int32_t hc = map.cols / 2;
    const auto w = static_cast<int32_t>(image.region.width);
    const auto h = static_cast<int32_t>(image.region.height);
    std::fill(map.values.begin(), map.values.end(), 0);
    std::fill(map.flags.begin(), map.flags.end(), 0);
    for (int32_t r = 0; r < map.rows; ++r) {
        for (int32_t c = 0; c < map.cols; ++c) {
            // The shift takes out the factor 512 carried by the sine and cosine. With cs = 512 and
            // sn = 0, a cell three columns right of the centre reads the pixel at candidate.x + 3.
            const int32_t x = candidate.x + (((c - hc) * cs + (r - hr) * sn) >> 9);
            const int32_t y = candidate.y + ((-(c - hc) * sn + (r - hr) * cs) >> 9);
            const size_t i = static_cast<size_t>(r) * static_cast<size_t>(map.cols) + static_cast<size_t>(c);
            if (x < 0 || y < 0 || x >= w || y >= h) {
                // Such a cell keeps the value 0, which is also the value of a pixel lying on an
                // image edge, so only this flag tells the two apart.
                map.flags[i] |= OUTSIDE_IMAGE;
            } else {
                map.values[i] = image.distanceMap[y * w + x];
            }
        }
    }
}

// Flags the cells that no mask segment covers. The map is already in the pattern's frame, so the
// segments need scaling but no rotation, and the candidate is not used. Without a mask nothing is
// flagged; a mask without segments flags every cell.
void applyMasksToTransformedDistanceMap(const MatchPoint&, float scale, TwoDMap& map,
                                        const TY_GEO_SEARCH_PARAMETERS& params)
{
    const ROIData* region = params.roi_mask_segments_ptr;
    if (region == nullptr) {
        return;
    }
    // Segment rows and columns are relative to the pattern rectangle; a
    // scaled pattern scales them about its corner.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> rows(static_cast<size_t>(map.rows));
    for (const ROIData::segmentList* s = region->m_segments; s != nullptr; s = s->next) {
        const auto r0 = static_cast<int32_t>(static_cast<float>(s->row) * scale);
        // Adding 1 before scaling turns the inclusive row and x_end into exclusive bounds, so that
        // neighbouring rows meet without a gap. At scale 2, row 3 covers map rows 6 and 7.
        const auto r1 = static_cast<int32_t>(static_cast<float>(s->row + 1) * scale);
        const auto c0 = static_cast<int32_t>(static_cast<float>(s->x_start) * scale);
        const auto c1 = static_cast<int32_t>(static_cast<float>(s->x_end + 1) * scale);
        // A shrunken row still covers one map row: at scale 0.5, row 2 gives r0 = r1 = 1, and the
        // larger bound of 2 keeps map row 1.
        for (int32_t r = r0; r < std::max(r1, r0 + 1); ++r) {
            if (r >= 0 && r < map.rows) {
                rows[static_cast<size_t>(r)].emplace_back(c0, c1);
            }
        }
    }
    for (int32_t r = 0; r < map.rows; ++r) {
        for (int32_t c = 0; c < map.cols; ++c) {
            bool inside = false;
            for (const auto& seg : rows[static_cast<size_t>(r)]) {
                if (c >= seg.first && c < seg.second) {
                    inside = true;
                    break;
                }
            }
            if (!inside) {
                map.flags[static_cast<size_t>(r) * static_cast<size_t>(map.cols) + static_cast<size_t>(c)] |=
                    OUTSIDE_PATTERN;
            }
        }
    }
}

}  // namespace

// Each test runs only after the one before it has passed: the share of matched edge points, the
// share of agreeing directions, then at level 0 the missing and extra segments. edgeMatch and
// gradientMatch are stored before they are compared, so a rejected candidate still carries the
// value that failed.
bool GeoSearchBasicTools::patternVerification(int32_t level, MatchPoint& candidate, uint32_t edgeAcceptance,
                                              uint32_t gradientAcceptance, TY_GEO_SEARCH_PARAMETERS& params)
{
    const ReferencePattern& pattern = params.reference_pyramid_ptr->level(level);
    const float scale = pattern.getScaledPattern(candidate.scaleIndex).scale;
    const AcquiredImage& image = params.acquired_pyramid_ptr->levels[level];
    std::vector<SimpleEdgePoint> transformed;
    transformEdges(pattern.edges, candidate.angle, scale, candidate.x, candidate.y, transformed, true);
    std::vector<SimpleEdgePoint> missing;
    std::vector<SimpleEdgePoint> matched;
    const uint32_t e = computeEdgeMatchPercent(missing, params.allow_missing_edges != 0 || level == 0, matched, transformed, image);
    candidate.edgeMatch = e;
    if (e < edgeAcceptance) {
        return false;
    }
    // An acceptance of 0 switches the gradient test off and ends the verification here on any
    // level; gradientMatch keeps its former value.
    if (gradientAcceptance == 0) {
        return true;
    }
    const uint32_t g = computeGradientMatchPercent(static_cast<uint32_t>(pattern.edges.size()), matched,
                                                   gradientAcceptance, image);
    candidate.gradientMatch = g;
    if (g < gradientAcceptance) {
        return false;
    }
    if (level > 0) {
        return true;
    }
    // The counts are kept for the results whether or not their test may
    // reject the match.
    const EdgeSegmentFinder finder(1, true);
    lastMissingSegments = 0;
    if (!missing.empty()) {
        // A negative length is raised to 0 first, since the cast would turn -1 into 4294967295 and
        // no segment could be longer.
        const auto minimum = static_cast<uint32_t>(std::max(params.min_missing_edge_length, 0));
        lastMissingSegments = static_cast<int32_t>(finder.countEdgeSegmentsLongerThan(missing, minimum));
    }
    uint32_t pixels = 0;
    lastExtraSegments = static_cast<int32_t>(countExtraEdges(candidate, pixels, params));
    // The parameter acts as the switch of the test: nonzero lets a single counted segment reject
    // the match, zero leaves the count as information. The extra-edge test below works the same
    // way.
    if (params.allow_missing_edges != 0 && lastMissingSegments != 0) {
        return false;
    }
    if (params.allow_extra_edge != 0 && lastExtraSegments != 0) {
        return false;
    }
    return true;
}

// Splits the points into matched and missing and returns the matched share in whole percent,
// rounded down: 199 of 200 gives 99. Points outside the image count as missing and stay in the
// total. No points at all give 0. Matched points are therefore inside the image, which
// computeGradientMatchPercent relies on when it indexes without a check.
uint32_t GeoSearchBasicTools::computeEdgeMatchPercent(std::vector<SimpleEdgePoint>& missing, bool collectMissing,
                                                      std::vector<SimpleEdgePoint>& matched,
                                                      const std::vector<SimpleEdgePoint>& points,
                                                      const AcquiredImage& image) const
{
    missing.clear();
    matched.clear();
    const auto w = static_cast<int32_t>(image.region.width);
    const auto h = static_cast<int32_t>(image.region.height);
    for (const SimpleEdgePoint& p : points) {
        // The bounds are tested first because they guard the index. The limit of 4 admits a point
        // on an image edge or one pixel beside it, 4 being the diagonal case in
        // computeGradientMatchPercent.
        if (p.x >= 0 && p.x < w && p.y >= 0 && p.y < h && image.distanceMap[p.y * w + p.x] <= 4) {
            matched.push_back(p);
        } else if (collectMissing) {
            missing.push_back(p);
        }
    }
    if (points.empty()) {
        return 0;
    }
    return static_cast<uint32_t>(matched.size() * 100 / points.size());
}

// Works in two passes. Points exactly on an image edge are compared at once; those one pixel off
// are set aside and looked at only if the first pass falls short. The result is thus a lower bound
// whenever the first pass is enough, and not always the full percentage.
uint32_t GeoSearchBasicTools::computeGradientMatchPercent(uint32_t patternEdges,
                                                          const std::vector<SimpleEdgePoint>& matched,
                                                          uint32_t gradientAcceptance,
                                                          const AcquiredImage& image) const
{
    const auto w = static_cast<int32_t>(image.region.width);
    const auto h = static_cast<int32_t>(image.region.height);
    uint32_t good = 0;
    uint32_t undefined = 0;
    std::vector<const SimpleEdgePoint*> near;
    for (const SimpleEdgePoint& p : matched) {
        const int32_t i = p.y * w + p.x;
        if (p.direction > 7) {
            ++undefined;
        } else if (image.distanceMap[i] == 0) {
            good += compatible(p.direction, image.directions[i]) ? 1 : 0;
        } else {
            near.push_back(&p);
        }
    }
    // Matched points without a direction cannot be judged and leave the total, while unmatched
    // pattern points stay in it. With 200 pattern edges, 20 undefined and 120 good, the result is
    // 12000 / 180 = 66. The signed type lets the difference reach zero or below without wrapping.
    const auto denominator = static_cast<int64_t>(patternEdges) - static_cast<int64_t>(undefined);
    if (denominator <= 0) {
        return 0;
    }
    const auto pct = static_cast<uint32_t>(good * 100 / denominator);
    if (pct >= gradientAcceptance) {
        return pct;
    }
    for (const SimpleEdgePoint* p : near) {
        // All four neighbours read below must lie inside the image, so a point on the outermost
        // rows or columns is passed over and stays uncounted.
        if (p->x < 1 || p->x > w - 2 || p->y < 1 || p->y > h - 2) {
            continue;
        }
        const uint8_t d = image.distanceMap[p->y * w + p->x];
        static const int32_t diagonal[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        static const int32_t straight[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        // A distance of 4 means the nearest edge pixel touches at a corner, any other nonzero
        // distance here that it touches at a side, so only those four neighbours are tried.
        const auto& around = d == 4 ? diagonal : straight;
        for (const auto& o : around) {
            if (compatible(p->direction, image.directions[(p->y + o[1]) * w + p->x + o[0]])) {
                // One agreeing neighbour is enough; leaving the loop keeps a point from being
                // counted twice.
                ++good;
                break;
            }
        }
    }
    return static_cast<uint32_t>(good * 100 / denominator);
}

// Finds image edges inside the pattern area that no pattern edge explains. The level-0 image is
// brought into the pattern's frame, cells near pattern edges or outside the mask are flagged, and
// the edge cells left over are joined into segments. The return value counts the long segments,
// extraPixels all leftover cells, including those of short segments.
uint32_t GeoSearchBasicTools::countExtraEdges(const MatchPoint& candidate, uint32_t& extraPixels,
                                              TY_GEO_SEARCH_PARAMETERS& params)
{
    const ReferencePattern& pattern = params.reference_pyramid_ptr->level(0);
    const ScaledReferencePattern& scaled = pattern.getScaledPattern(candidate.scaleIndex);
    TwoDMap map(scaled.height, scaled.width);
    computeTransformedDistanceMap(candidate, map, params.acquired_pyramid_ptr->levels[0]);
    for (const SimpleEdgePoint& e : pattern.edges) {
        // Edge coordinates are relative to the pattern centre, so half the map size moves them to
        // map cells. Rotation is already undone by the map and must not be applied again.
        const int32_t px = static_cast<int32_t>(static_cast<float>(e.x) * scaled.scale) + map.cols / 2;
        const int32_t py = static_cast<int32_t>(static_cast<float>(e.y) * scaled.scale) + map.rows / 2;
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t x = px + dx;
                const int32_t y = py + dy;
                if (x >= 0 && x < map.cols && y >= 0 && y < map.rows) {
                    // The cells around the edge are flagged too, so that an image edge displaced
                    // by one pixel is not taken for an extra one.
                    map.flags[static_cast<size_t>(y * map.cols + x)] |= NEAR_PATTERN_EDGE;
                }
            }
        }
    }
    applyMasksToTransformedDistanceMap(candidate, scaled.scale, map, params);
    std::vector<SimpleEdgePoint> extra;
    for (int32_t r = 0; r < map.rows; ++r) {
        for (int32_t c = 0; c < map.cols; ++c) {
            const size_t i = static_cast<size_t>(r * map.cols + c);
            // Value 0 marks an image edge, but only the flags show whether it is a real pixel of
            // interest.
            if (map.values[i] != 0 || (map.flags[i] & (NEAR_PATTERN_EDGE | OUTSIDE_IMAGE | OUTSIDE_PATTERN)) != 0) {
                continue;
            }
            // Cells within two steps of the map's rim, the image's rim or a masked area are
            // dropped, so an edge running along such a border is not reported as extra.
            bool border = false;
            for (int32_t dy = -2; dy <= 2 && !border; ++dy) {
                for (int32_t dx = -2; dx <= 2; ++dx) {
                    const int32_t x = c + dx;
                    const int32_t y = r + dy;
                    if (x < 0 || y < 0 || x >= map.cols || y >= map.rows ||
                        (map.flags[static_cast<size_t>(y * map.cols + x)] & (OUTSIDE_PATTERN | OUTSIDE_IMAGE)) != 0) {
                        border = true;
                        break;
                    }
                }
            }
            if (!border) {
                SimpleEdgePoint p;
                p.x = c;
                p.y = r;
                p.direction = 0;
                extra.push_back(p);
            }
        }
    }
    extraPixels = static_cast<uint32_t>(extra.size());
    const EdgeSegmentFinder finder(1, true);
    return finder.countEdgeSegmentsLongerThan(extra, static_cast<uint32_t>(std::max(params.min_extra_edge_length, 0)));
}

}  // namespace lmsx
