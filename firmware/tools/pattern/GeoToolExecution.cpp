// The geometric find tool's run: the distance maps of the acquired image,
// the pyramid search, the matches in reading order and the edge list.
#include "tools/pattern/GeoTool.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/ReferencePatternPyramid.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Scales by 100, rounds half away from zero and scales back, so -3.14159 becomes -314.159, then
// -314, then -3.14.
float roundToHundredths(float a) { return roundf(a * 100.0f) / 100.0f; }

// Memory the FPGA engines can write, for one execution's distance maps.
class DmaBounce {
public:
    // A zero request still asks for 8 bytes, which is the case when the assist is off. The
    // allocation can fail, so data() may be null and must be tested before use.
    explicit DmaBounce(size_t bytes) : data_(static_cast<uint8_t*>(cacheDmaMalloc(bytes > 0 ? bytes : 8))) {}
    ~DmaBounce()
    {
        if (data_ != nullptr) {
            cacheDmaFree(data_);
        }
    }
    // The buffer has one owner. A copy would hold the same pointer, and the second destructor
    // would free it again.
    DmaBounce(const DmaBounce&) = delete;
    DmaBounce& operator=(const DmaBounce&) = delete;
    uint8_t* data() const { return data_; }

private:
    uint8_t* data_;
};

}  // namespace

// Prepares one map descriptor per level up to top_search_level, so the acquired pyramid must
// already know its regions. Each descriptor and its loaded flag are cleared even when no assist is
// used, so no address from an earlier run survives. Pixels are filled in later by
// computeDistanceMaps().
void GeoTool::createDistanceMaps()
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    for (int32_t l = 0; l <= p.top_search_level; ++l) {
        const GeoRectangularROI& r = m_acquired_pyramid->levels[l].region;
        HAL_Dist_Addr& map = p.distance_maps[l];
        map = HAL_Dist_Addr();
        // Packs the width into the low 11 bits and the height above them: 640x480 gives 640 + 480
        // * 2048 = 983680. The width must stay below 2048, or it would run into the height bits.
        map.sizeWord = r.width | (r.height << 11);
        p.distance_map_loaded[l] = 0;
        if (p.hw_assist != 0 && m_camhal != nullptr) {
            // A nonzero return means failure. It turns the assist off, so the remaining levels
            // skip this call but still get their descriptors reset, and the SDRAM address is
            // rolled back to that of the reference pyramid's level 0.
            if (m_camhal->createDistanceMap(l == 0, r.width, r.height, map.cpuAddress, map.fpgaAddress,
                                            map.sizeWord)) {
                conPrintf("createDistanceMap() failed.\n");
                p.hw_assist = 0;
                map.fpgaAddress = 0;
                if (m_reference_pyramid != nullptr) {
                    m_camhal->rollBackSdramAddr(m_reference_pyramid->level(0).cpu_address);
                }
            }
        }
    }
}

// Fills the maps from level 0 up to search_start_level. A level gets its map from the hardware
// filter, from the camera layer's software version followed by a load, or from the basic tools'
// dt(). Whichever route is taken, level.distanceMap ends up holding the map; distance_map_loaded
// is set only when the hardware has a copy too. createDistanceMaps() must run first, because the
// addresses come from there.
void GeoTool::computeDistanceMaps()
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    const AcquiredImage& base = m_acquired_pyramid->levels[0];
    // One buffer sized from level 0 serves each level in turn, so no higher level may hold more
    // pixels than level 0. Its content must be copied out before the next level overwrites it.
    DmaBounce bounce(p.hw_assist != 0 ? base.region.pixels + 8 : 0);
    for (int32_t l = 0; l <= p.search_start_level; ++l) {
        AcquiredImage& level = m_acquired_pyramid->levels[l];
        const auto w = static_cast<int32_t>(level.region.width);
        const auto h = static_cast<int32_t>(level.region.height);
        const size_t bytes = level.region.pixels;
        bool done = false;
        if (p.hw_assist != 0 && m_camhal != nullptr && bounce.data() != nullptr) {
            if (m_camhal->isHwFilterAvailable()) {
                // Zero means success. On failure the assist goes off for the rest of the run: this
                // level falls through to dt() below, and later levels go there directly.
                if (m_camhal->calcDistanceMapHw(level.magnitude, w, h, p.distance_maps[l].cpuAddress,
                                                bounce.data()) != 0) {
                    conPrintf("Failure in calcDistanceMapHw(), DISABLE HW ASSISTANCE.\n");
                    p.hw_assist = 0;
                } else {
                    std::memcpy(level.distanceMap, bounce.data(), bytes);
                    p.distance_map_loaded[l] = 1;
                    done = true;
                }
            } else if (m_camhal->calcDistanceMapSw(level.magnitude, w, h, bounce.data()) != 0) {
                conPrintf("Failure in calcDistanceMapSw().\n");
            } else {
                std::memcpy(level.distanceMap, bounce.data(), bytes);
                // Set before the load is tried, because the map in memory is already complete. A
                // failed load costs only the hardware copy, and dt() need not compute this level
                // again.
                done = true;
                if (m_camhal->ldDistanceMap(p.distance_maps[l].cpuAddress, bounce.data(),
                                            static_cast<uint32_t>(bytes)) != 0) {
                    conPrintf("Failure in ldDistanceMap(), DISABLE HW ASSISTANCE.\n");
                    p.hw_assist = 0;
                } else {
                    p.distance_map_loaded[l] = 1;
                }
            }
        }
        if (!done) {
            // Without the assists the software minimizer still needs the map.
            std::memcpy(m_basic_tools->edgeImage, level.magnitude, bytes * sizeof(int16_t));
            // dt() is handed only the size and the destination, so the edges have to be placed in
            // edgeImage beforehand. Magnitudes take two bytes per pixel, while the distance map
            // takes one.
            m_basic_tools->dt(w, h, level.distanceMap);
        }
    }
}

// Runs one search and returns the success flag. The order matters: the search rectangle is moved
// and checked, the pyramid is set up, the distance maps are created and filled, and only then does
// the search run. A failing step records a status and skips the rest, but control still reaches
// the common tail, which restores the assist setting, sets the timing and releases the work
// objects. A null transform counts as identity.
int32_t GeoTool::execute(const TY_TRANS_ROT_DATA* transform)
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    TY_GEO_TOOL_RESULTS& r = *m_geo_tool_results_ptr;
    StartTiming();
    reset_results();
    m_status = 0;
    m_annotations.clear();
    m_edge_list_valid = 0;
    // The setting is saved because this run may switch it off, either here or after a failure in
    // the distance map steps. Restoring it after the search lets the next run try the hardware
    // again.
    const int32_t savedHwAssist = p.hw_assist;
    if (p.hw_assist != 0 && m_camhal != nullptr) {
        m_camhal->flushEdgePoint();
        bool on = false;
        m_camhal->getGeoHwAssist(on);
        p.hw_assist = on ? 1 : 0;
    }
    delete m_basic_tools;
    m_basic_tools = new GeoSearchBasicTools();
    if (m_acquired_pyramid == nullptr) {
        m_acquired_pyramid = new AcquiredImagePyramid(p);
        p.acquired_pyramid_ptr = m_acquired_pyramid;
    }
    std::vector<FinalMatchPoint> finals;
    bool pyramidReady = false;
    if (m_initialized == 0) {
        m_status = NOT_INITIALIZED;
    } else {
        m_basic_tools->timeLimit = p.max_time_ms;
        m_basic_tools->resetTimeoutTime();
        // Starts again from the stored rectangle on each run. Transforming p.search_roi in place
        // would add this transform to the one of the previous run.
        p.search_roi = m_search_roi;
        const TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        const TY_TRANS_ROT_DATA* t = transform != nullptr ? transform : &identity;
        // The moved rectangle is clamped to the field of view. One that ends up with no width or
        // height is rejected here, before the hardware is prepared or the pyramid is sized from
        // it.
        if (!p.search_roi.applyRotationAndTranslation(t, GeoRectangularROI::CLAMP, m_fov_roi.width,
                                                      m_fov_roi.height) ||
            p.search_roi.left >= p.search_roi.right || p.search_roi.top >= p.search_roi.bottom) {
            m_status = SEARCH_RECT_OUTSIDE;
        } else if (m_camhal == nullptr || !m_camhal->prepare_for_tool_execution("GeoTool::execute")) {
            m_status = FPGA_NOT_READY;
        } else if (!m_basic_tools->buffersValid() || !m_acquired_pyramid->setupDimensions() ||
                   !m_acquired_pyramid->setup(*m_basic_tools)) {
            m_status = m_acquired_pyramid->status != 0 ? m_acquired_pyramid->status : SEARCH_RECT_OUTSIDE;
        } else {
            // Set before the start-point limit is tested, so a run that gives up for too many
            // starts can still deliver its edge list.
            pyramidReady = true;
            createDistanceMaps();
            computeDistanceMaps();
            const int32_t start = p.search_start_level;
            const auto edges = static_cast<uint32_t>(m_acquired_pyramid->levels[start].edges.size());
            const ScaledReferencePattern& base = m_reference_pyramid->level(start).getBasePattern();
            const auto steps = static_cast<uint32_t>(base.countRotationSteps());
            // Each edge at the start level is paired with each rotation step: 500 edges and 73
            // steps give 36500 starting points. The product is compared with the limit before the
            // search, so an oversized job is refused instead of started.
            const uint32_t product = edges * steps;
            if (product > MAX_TOP_LEVEL_STARTS) {
                conPrintf("The number of top level starting points (%d) exceeds the limit (%d).\n", product,
                          MAX_TOP_LEVEL_STARTS);
                conPrintf("The top level is %d.\n", start);
                conPrintf("There are %d edges edges at that level.\n", edges);
                conPrintf("There are %d rotation steps at that level.\n", steps);
                conPrintf("The pattern ROI is %dx%d (XxY).\n", p.pattern_roi.right - p.pattern_roi.left + 1,
                          p.pattern_roi.bottom - p.pattern_roi.top + 1);
                conPrintf("The search ROI is %dx%d (XxY). Giving up.\n", p.search_roi.right - p.search_roi.left + 1,
                          p.search_roi.bottom - p.search_roi.top + 1);
                m_status = TOO_MANY_START_POINTS;
            } else {
                m_basic_tools->searchPyramid(p, finals);
                r.max_time_exceeded = m_basic_tools->hasTimedOut() ? 1 : 0;
            }
        }
    }
    p.hw_assist = savedHwAssist;
    r.min_scale_used = p.min_scaling_factor;
    r.max_scale_used = p.max_scaling_factor;
    r.status_mask = m_status;
    if (m_status == 0) {
        assembleResults(finals);
    } else if ((m_status == 64 || m_status == 32) && p.search_type == GEO_SEARCH_COUNT) {
        r.success = 1;
    }
    if (m_camhal != nullptr) {
        m_camhal->flushEdgePoint();
    }
    // Rounding comes after assembleResults(), so the sine, the cosine and the angle minimum and
    // maximum were derived from the unrounded angles.
    for (GEO_MATCH_POINT& m : r.matches) {
        m.angle = roundToHundredths(m.angle);
    }
    r.relative_trans_rot.rotation_in_degrees = roundToHundredths(r.relative_trans_rot.rotation_in_degrees);
    if (!r.matches.empty()) {
        const auto rx = static_cast<float>(p.reference_point_x);
        const auto ry = static_cast<float>(p.reference_point_y);
        // The offset runs from the taught reference point to matches[0], the first match in
        // reading order. relative_trans_rot is instead taken from the entry at best_match_index.
        r.best_match_offset_x = converter().calcOffsetX(rx, ry, r.matches[0].x, r.matches[0].y);
        r.best_match_offset_y = converter().calcOffsetY(rx, ry, r.matches[0].x, r.matches[0].y);
    }
    // Taken before the edge list is built, so that work is not part of the reported time.
    r.execution_time = ComputeExecutionTime();
    if (m_generate_edge_list != 0 && pyramidReady) {
        m_annotations.clear();
        // Must follow the search, since it erases pixels in the level 0 edge image, and it appends
        // to m_annotations, hence the clear just before.
        buildAnnotations();
        m_edge_list_valid = 1;
    } else {
        m_edge_list_valid = 0;
    }
    deleteWorkObjects();
    return r.success;
}

// Turns the search's raw matches into results: image coordinates, degrees, totals, extremes and
// reading order. The first entry of finals is taken as the best one, and its position is
// remembered because sorting can move it.
void GeoTool::assembleResults(const std::vector<FinalMatchPoint>& finals)
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    TY_GEO_TOOL_RESULTS& r = *m_geo_tool_results_ptr;
    const ReferencePattern& level0 = m_reference_pyramid->level(0);
    int32_t bestX = 0;
    int32_t bestY = 0;
    bool first = true;
    for (const FinalMatchPoint& f : finals) {
        GEO_MATCH_POINT m{};
        m.x = static_cast<float>(f.x + static_cast<int32_t>(p.search_roi.left));
        m.y = static_cast<float>(f.y + static_cast<int32_t>(p.search_roi.top));
        // The search angle is in tenths of a degree with the opposite sign, and the rotation from
        // the last remote teach is added. An angle of 1750 with a taught rotation of -10 gives
        // -175 - 10 = -185, which wraps to 175. Both -180 and 180 are left as they are.
        float angle = -static_cast<float>(f.angle) / 10.0f + m_taught_rotation;
        while (angle < -180.0f) {
            angle += 360.0f;
        }
        while (angle > 180.0f) {
            angle -= 360.0f;
        }
        m.angle = angle;
        m.percent = static_cast<float>(f.edgeMatch);
        m.scale = level0.getScaledPattern(f.scaleIndex).scale;
        m.aux = f.resultCounters[1];
        m.missing_edges = f.resultCounters[2];
        m.extra_edges = f.resultCounters[3];
        m.oof = f.oof;
        r.extra_edges_total += m.extra_edges;
        r.missing_edges_total += m.missing_edges;
        const auto percent = static_cast<int32_t>(m.percent);
        // The first match seeds each minimum and maximum, so the values left by the reset take no
        // part in the comparison.
        if (first) {
            r.min_match_percent = r.max_match_percent = percent;
            r.match_angle_min = r.match_angle_max = m.angle;
            r.min_extra_edges = r.max_extra_edges = m.extra_edges;
            r.min_missing_edges = r.max_missing_edges = m.missing_edges;
            bestX = static_cast<int32_t>(m.x);
            bestY = static_cast<int32_t>(m.y);
            first = false;
        } else {
            r.min_match_percent = std::min(r.min_match_percent, percent);
            r.max_match_percent = std::max(r.max_match_percent, percent);
            r.match_angle_min = std::min(r.match_angle_min, m.angle);
            r.match_angle_max = std::max(r.match_angle_max, m.angle);
            r.min_extra_edges = std::min(r.min_extra_edges, m.extra_edges);
            r.max_extra_edges = std::max(r.max_extra_edges, m.extra_edges);
            r.min_missing_edges = std::min(r.min_missing_edges, m.missing_edges);
            r.max_missing_edges = std::max(r.max_missing_edges, m.missing_edges);
        }
        const auto s = static_cast<float>(m_match_spacing);
        auto at = r.matches.begin();
        for (; at != r.matches.end(); ++at) {
            // Matches whose y differs by no more than the spacing count as one row and are ordered
            // by x. With a spacing of 10 and (200, 100) in the list, (50, 105) goes before it,
            // while (50, 115) belongs to a lower row and goes after it. Equal x within a row keeps
            // the order of arrival.
            if (m.y < at->y - s || (m.y <= at->y + s && m.x < at->x)) {
                break;
            }
        }
        r.matches.insert(at, m);
    }
    // The index can be found only after the last insertion, as each one may shift the entries.
    // Positions are compared as whole pixels, and the first entry at that pixel wins.
    for (size_t i = 0; i < r.matches.size(); ++i) {
        if (static_cast<int32_t>(r.matches[i].x) == bestX && static_cast<int32_t>(r.matches[i].y) == bestY) {
            r.best_match_index = static_cast<int32_t>(i);
            break;
        }
    }
    // Finding nothing is a valid answer for a count search and a failure for other types. The
    // early return leaves the fields below as they were.
    if (r.matches.empty()) {
        conPrintf("Result vector length is 0\n");
        r.success = p.search_type == GEO_SEARCH_COUNT ? 1 : 0;
        return;
    }
    r.success = 1;
    r.status_mask = m_status;
    r.match_count = static_cast<int32_t>(r.matches.size());
    r.search_level = p.search_start_level;
    r.threshold_level = p.level0_edge_threshold / 4;
    r.longest_segment_a = m_acquired_pyramid->longestSegment;
    r.longest_segment_b = m_acquired_pyramid->longestSegment;
    r.search_width = static_cast<int32_t>(m_acquired_pyramid->levels[0].region.width);
    r.search_height = static_cast<int32_t>(m_acquired_pyramid->levels[0].region.height);
    r.angular_resolution = static_cast<float>(level0.getBasePattern().rotation_step) / 10.0f;
    r.local_minima_used = p.local_minima_avoidance != 0 ? 1 : 0;
    // A negative best_match_index falls back to entry 0, which exists because the empty list has
    // already returned.
    const GEO_MATCH_POINT& b = r.matches[static_cast<size_t>(std::max(r.best_match_index, 0))];
    // With the reference point at (320, 240) and the match at (330, 236), the translation is (10,
    // -4). The rotation origin is the match position itself.
    r.relative_trans_rot.translation_x = b.x - p.reference_point_x;
    r.relative_trans_rot.translation_y = b.y - p.reference_point_y;
    r.relative_trans_rot.rotation_origin_x = b.x;
    r.relative_trans_rot.rotation_origin_y = b.y;
    r.relative_trans_rot.rotation_in_degrees = b.angle;
    const float radians = b.angle * 3.14159265359f / 180.0f;
    r.relative_trans_rot.cos_of_rotation = std::cos(radians);
    r.relative_trans_rot.sin_of_rotation = std::sin(radians);
}

// Builds the edge list in three passes over the level 0 edge image: it erases untaught edges
// inside the pattern region, erases the mask-only segments, then collects what is left. The image
// is changed in place. The final scan goes row by row, which the encoder relies on, as it expects
// the edges of a row side by side.
void GeoTool::buildAnnotations()
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    AcquiredImage& level0 = m_acquired_pyramid->levels[0];
    int16_t* e = level0.magnitude;
    const auto width = static_cast<int32_t>(level0.region.width);
    const auto height = static_cast<int32_t>(level0.region.height);
    const int32_t W = p.image_dim_x;
    const GeoRectangularROI& pr = p.pattern_roi;
    // Taught edges are stored as offsets from the pattern centre, rounded up on a tie: left 100
    // and right 199 give 300 >> 1 = 150.
    const auto cx = static_cast<int32_t>((pr.left + pr.right + 1) >> 1);
    const auto cy = static_cast<int32_t>((pr.top + pr.bottom + 1) >> 1);
    std::unordered_set<int64_t> taught;
    for (const SimpleEdgePoint& q : m_reference_pyramid->level(0).edges) {
        // Each position becomes a single key, x + W * y. With W = 640, the point (150, 20) gives
        // 12950, and the lookup below must form its key the same way.
        taught.insert(static_cast<int64_t>(cx + q.x) + static_cast<int64_t>(W) * (cy + q.y));
    }
    const auto sl = static_cast<int32_t>(m_search_roi.left);
    const auto st = static_cast<int32_t>(m_search_roi.top);
    const ROIData* region = p.roi_mask_segments_ptr;
    for (auto j = static_cast<int32_t>(pr.top); j <= static_cast<int32_t>(pr.bottom); ++j) {
        for (auto i = static_cast<int32_t>(pr.left); i <= static_cast<int32_t>(pr.right); ++i) {
            const int32_t x = i - sl;
            const int32_t y = j - st;
            if (x < 0 || y < 0 || x >= width || y >= height || e[y * width + x] == 0) {
                continue;
            }
            // The region's segments are relative to the pattern rectangle, so its corner is
            // subtracted before the test, while the taught keys use image coordinates. Without a
            // region nothing is erased here.
            if (region != nullptr &&
                region->isPointContained(i - static_cast<int32_t>(pr.left), j - static_cast<int32_t>(pr.top)) &&
                taught.count(static_cast<int64_t>(i) + static_cast<int64_t>(W) * j) == 0) {
                e[y * width + x] = 0;
            }
        }
    }
    if (p.mask_only_segments_ptr == nullptr) {
        conPrintf("!!! m_geo_tool_params_ptr->mask_only_segments_ptr==NULL !!!\n");
    } else if (p.mask_only_segments_ptr->m_error_code == ROIData::SEGMENTS_OK) {
        // These segments are in image coordinates, unlike the region's, and x_end is inclusive.
        // Parts outside the edge image are skipped.
        for (const ROIData::segmentList* s = p.mask_only_segments_ptr->m_segments; s != nullptr; s = s->next) {
            for (int32_t i = s->x_start; i <= s->x_end; ++i) {
                const int32_t x = i - sl;
                const int32_t y = s->row - st;
                if (x >= 0 && y >= 0 && x < width && y < height) {
                    e[y * width + x] = 0;
                }
            }
        }
    }
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t col = 0; col < width; ++col) {
            const int16_t v = e[row * width + col];
            // Strength is a quarter of the magnitude, so 50 is listed as 12. Magnitudes 1 to 3 are
            // still listed, with strength 0.
            if (v > 0) {
                m_annotations.push_back(EDGE_LOCATION{static_cast<int16_t>(p.search_roi_origin_y + row),
                                                      static_cast<int16_t>(p.search_roi_origin_x + col),
                                                      static_cast<int16_t>(v / 4)});
            }
        }
    }
}

}  // namespace lmsx
