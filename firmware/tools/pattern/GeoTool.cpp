// The geometric find tool: teach, execute and the FPGA reload.
#include "tools/pattern/GeoTool.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "runtime/portstead/SystemUptime.h"
#include "runtime/rootwork/ROIData.h"
#include "storage/InspContainer.h"
#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/ReferencePatternPyramid.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/Math/BasicMath.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

float roundToHundredths(float a) { return roundf(a * 100.0f) / 100.0f; }

// Memory the FPGA engines can write, for one execution's distance maps.
class DmaBounce {
public:
    explicit DmaBounce(size_t bytes) : data_(static_cast<uint8_t*>(cacheDmaMalloc(bytes > 0 ? bytes : 8))) {}
    ~DmaBounce()
    {
        if (data_ != nullptr) {
            cacheDmaFree(data_);
        }
    }
    DmaBounce(const DmaBounce&) = delete;
    DmaBounce& operator=(const DmaBounce&) = delete;
    uint8_t* data() const { return data_; }

private:
    uint8_t* data_;
};

}  // namespace

GeoTool::GeoTool(const char* name)
    : BaseTool(name),
      m_camhal(CamHal::Instance()),
      m_geo_tool_params_ptr(new TY_GEO_SEARCH_PARAMETERS()),
      m_geo_tool_results_ptr(new TY_GEO_TOOL_RESULTS())
{
    m_geo_tool_params_ptr->inspection_number = -1;
    reset_results();
}

GeoTool::~GeoTool()
{
    delete m_reference_pyramid;
    delete m_acquired_pyramid;
    delete m_geo_tool_params_ptr->mask_only_segments_ptr;
    if (m_geo_tool_params_ptr->roi_mask_segments_ptr != m_geo_tool_params_ptr->mask_only_segments_ptr) {
        delete m_geo_tool_params_ptr->roi_mask_segments_ptr;
    }
    delete m_geo_tool_params_ptr;
    delete m_geo_tool_results_ptr;
    delete m_basic_tools;
}

void GeoTool::reset_results()
{
    TY_GEO_TOOL_RESULTS& r = *m_geo_tool_results_ptr;
    TY_TRANS_ROT_DATA* applied = r.applied_trans_rot_ptr;
    r = TY_GEO_TOOL_RESULTS();
    r.applied_trans_rot_ptr = applied;
}

void GeoTool::deleteWorkObjects()
{
    delete m_acquired_pyramid;
    m_acquired_pyramid = nullptr;
    m_geo_tool_params_ptr->acquired_pyramid_ptr = nullptr;
    delete m_basic_tools;
    m_basic_tools = nullptr;
}

bool GeoTool::loadReferenceImage(const TY_GEO_TOOL_PARAMS& params)
{
    if (params.inspection_number < 0) {
        return true;
    }
    InspectionContainer container(GetInspectionFileName(params.inspection_number));
    const int32_t stored = container.FindDataBlock(params.ref_image_name);
    if (stored < 0) {
        if (container.FindDataBlock("UseSramForRefImage") < 0) {
            conPrintf("GeoTool::loadReferenceImage unable to find file RefImage\n");
        }
        return true;
    }
    // A gzip member is delivered inflated: the buffer takes the inflated size,
    // not the stored one.
    const int32_t size = container.GetDataBlockSize(params.ref_image_name);
    std::vector<unsigned char> buffer(size > 0 ? static_cast<size_t>(size) : 0u);
    int32_t delivered = 0;
    Image<unsigned char> image;
    if (size <= 0 ||
        !container.ReadDataBlock(params.ref_image_name, buffer.data(), size, &delivered) ||
        readImageFromBuffer(image, buffer.data(), static_cast<uint32_t>(delivered), IMAGE_FILE_BMP) != 0) {
        conPrintf("GeoTool::loadReferenceImage readImageFromBuffer failed\n");
        return true;
    }
    return m_camhal == nullptr || m_camhal->putImageDirectly(image.pixels, static_cast<uint32_t>(image.width),
                                                             static_cast<uint32_t>(image.height), false) != 2;
}

void GeoTool::takePatternBounds(ROIData* region)
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    ROIData::TY_REGION bounds;
    region->GetROI(bounds);
    p.pattern_roi.initialize(static_cast<uint32_t>(bounds.left), static_cast<uint32_t>(bounds.top),
                             static_cast<uint32_t>(bounds.right - 1), static_cast<uint32_t>(bounds.bottom - 1));
    p.pattern_width = bounds.right - bounds.left;
    p.pattern_height = bounds.bottom - bounds.top;
    m_match_spacing = std::min(p.pattern_width, p.pattern_height) / 2;
}

int32_t GeoTool::initialize(TY_GEO_TOOL_PARAMS& P)
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    p.inspection_number = P.inspection_number;
    std::memcpy(p.ref_image_name, P.ref_image_name, sizeof(p.ref_image_name));
    p.ref_image_name[sizeof(p.ref_image_name) - 1] = '\0';
    const bool referenceLoaded = loadReferenceImage(P);
    if (m_camhal != nullptr) {
        m_camhal->decimate(P.top_search_level, false);
    }
    if (m_initialized != 0) {
        delete m_reference_pyramid;
        m_reference_pyramid = nullptr;
        p.reference_pyramid_ptr = nullptr;
        delete m_acquired_pyramid;
        m_acquired_pyramid = nullptr;
        p.acquired_pyramid_ptr = nullptr;
        m_geo_tool_results_ptr->matches.clear();
        m_initialized = 0;
    }
    reset_results();
    m_status = 0;
    if (p.mask_only_segments_ptr != P.mask_only_segments_ptr && p.mask_only_segments_ptr != P.roi_mask_segments_ptr) {
        delete p.mask_only_segments_ptr;
    }
    if (p.roi_mask_segments_ptr != P.roi_mask_segments_ptr && p.roi_mask_segments_ptr != P.mask_only_segments_ptr &&
        p.roi_mask_segments_ptr != p.mask_only_segments_ptr) {
        delete p.roi_mask_segments_ptr;
    }
    p.mask_only_segments_ptr = P.mask_only_segments_ptr;
    p.roi_mask_segments_ptr = P.roi_mask_segments_ptr;
    uint32_t W = 0;
    uint32_t H = 0;
    if (m_camhal != nullptr) {
        m_camhal->getCurrentFov(W, H);
    }
    const auto left = static_cast<uint32_t>(P.search_roi_left);
    const auto top = static_cast<uint32_t>(P.search_roi_top);
    const auto right = static_cast<uint32_t>(P.search_roi_right);
    const auto bottom = static_cast<uint32_t>(P.search_roi_bottom);
    bool finished = false;
    if (!(right < W && bottom < H && left < right && top < bottom)) {
        conPrintf("GeoTool::initialize called with invalid search ROI dimensions:\n");
        conPrintf("X: %d to %d; Y: %d to %d\n", P.search_roi_left, P.search_roi_right, P.search_roi_top,
                  P.search_roi_bottom);
        m_status = INVALID_SEARCH_RECT;
        finished = true;
    }
    if (!finished) {
        uint32_t l = left;
        uint32_t r = right;
        if ((l & 1) != 0) {
            --l;
        }
        if ((r & 1) == 0) {
            r = r + 1 < W ? r + 1 : r - 1;
        }
        p.search_roi.initialize(l, top, r, bottom);
        p.search_roi_origin_x = P.search_roi_left;
        p.search_roi_origin_y = P.search_roi_top;
        p.search_type = P.search_type;
        p.search_count = P.search_count;
        p.acceptance_level = P.acceptance_level;
        p.reference_point_x = P.reference_point_x;
        p.reference_point_y = P.reference_point_y;
        p.abs_trans_rot_data = P.abs_trans_rot_data;
        p.min_scaling_factor = P.min_scaling_factor;
        p.max_scaling_factor = P.max_scaling_factor;
        p.scaling_enabled = (static_cast<int32_t>(P.min_scaling_factor * 100.0f + 0.00001f) == 100 &&
                             static_cast<int32_t>(P.max_scaling_factor * 100.0f + 0.00001f) == 100)
                                ? 0
                                : 1;
        p.using_adaptive_threshold = P.using_adaptive_threshold;
        p.brightness_limit_upper = P.brightness_limit_upper;
        p.brightness_limit_lower = P.brightness_limit_lower;
        p.fixed_threshold = P.fixed_threshold * 4;
        p.rotation_ccw_limit = P.rotation_degree_ccw * 10;
        p.rotation_cw_limit = P.rotation_degree_cw * 10;
        p.min_extra_edge_length = P.min_extra_edge_length;
        p.allow_extra_edge = P.allow_extra_edge;
        p.min_missing_edge_length = P.min_missing_edge_length;
        p.allow_missing_edges = P.allow_missing_edges;
        p.min_reference_edge_length = P.min_reference_edge_length;
        p.generate_status_and_search_level = P.generate_status_and_search_level;
        p.top_search_level = P.top_search_level;
        p.max_time_ms = P.max_time_ms;
        m_rotation_ccw_tenths = p.rotation_ccw_limit;
        m_rotation_cw_tenths = p.rotation_cw_limit;
        m_search_roi = p.search_roi;
        if (P.roi_mask_segments_ptr == nullptr || P.roi_mask_segments_ptr->m_error_code == ROIData::SEGMENTS_ERROR) {
            m_status = NO_PATTERN_REGION;
            finished = true;
        } else if (P.roi_mask_segments_ptr->m_error_code == ROIData::SEGMENTS_EMPTY) {
            m_status = EMPTY_PATTERN_REGION;
            finished = true;
        } else if (m_camhal == nullptr || !referenceLoaded ||
                   !m_camhal->prepare_for_tool_execution("GeoTool::initialize")) {
            m_status = FPGA_NOT_READY;
            finished = true;
        }
    }
    if (!finished) {
        p.image_dim_x = static_cast<int32_t>(W);
        p.image_dim_y = static_cast<int32_t>(H);
        m_fov_roi.initialize(0, 0, W - 1, H - 1);
        if (p.search_type == GEO_SEARCH_FIRST) {
            p.search_count = 1;
        } else if (p.search_count == 0) {
            p.search_count = 10000;
        }
        p.edge_image_only = 0;
        p.local_minima_avoidance = 0;
        p.time_estimate_factor = 20;
        p.use_reference_edge_mean = 1;
        p.reference_edge_mean = 0;
        p.hw_assist = 1;
        takePatternBounds(P.roi_mask_segments_ptr);
        m_pattern_roi = p.pattern_roi;
        if (p.pattern_roi.left < m_search_roi.left || p.pattern_roi.top < m_search_roi.top ||
            p.pattern_roi.right > m_search_roi.right || p.pattern_roi.bottom > m_search_roi.bottom) {
            m_status = PATTERN_OUTSIDE_SEARCH;
            finished = true;
        }
    }
    if (!finished) {
        for (ROIData::segmentList* s = P.roi_mask_segments_ptr->m_segments; s != nullptr; s = s->next) {
            s->row -= static_cast<int32_t>(p.pattern_roi.top);
            s->x_start -= static_cast<int32_t>(p.pattern_roi.left);
            s->x_end -= static_cast<int32_t>(p.pattern_roi.left);
        }
        m_basic_tools = new GeoSearchBasicTools();
        p.is_ref_image = 1;
        auto* pyramid = new ReferencePatternPyramid(p, *m_basic_tools);
        if (!m_basic_tools->buffersValid() || !pyramid->setup()) {
            m_status = pyramid->m_status != 0 ? pyramid->m_status : 2;
            delete pyramid;
        } else {
            m_reference_pyramid = pyramid;
            p.reference_pyramid_ptr = pyramid;
            loadTemplates();
            if (!acquiredImageSetup(P.local_minima_mode)) {
                m_status = m_acquired_pyramid != nullptr ? m_acquired_pyramid->status : 128;
            }
        }
    }
    deleteWorkObjects();
    m_geo_tool_results_ptr->status_mask = m_status;
    if (m_status == 0) {
        m_initialized = 1;
        m_ever_initialized = 1;
        m_geo_tool_results_ptr->success = 1;
        m_geo_tool_results_ptr->search_level = p.top_search_level;
        m_generate_edge_list = P.generate_edge_list;
    }
    return m_geo_tool_results_ptr->success;
}

void GeoTool::loadTemplates()
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    if (m_camhal == nullptr || p.hw_assist == 0 || p.top_search_level < 0 || m_reference_pyramid == nullptr) {
        return;
    }
    for (int32_t l = 0; l <= p.top_search_level; ++l) {
        ReferencePattern& level = m_reference_pyramid->level(l);
        uint32_t cpu = 0;
        uint32_t fpga = 0;
        if (m_camhal->createAndLoadTemplate(level.single_address_mode != 0, level.edges.data(),
                                            static_cast<uint32_t>(level.edges.size()), cpu, fpga)) {
            p.hw_assist = 0;
            if (l > 0) {
                m_camhal->rollBackSdramAddr(m_reference_pyramid->level(0).cpu_address);
            }
            for (int32_t k = 0; k <= p.top_search_level; ++k) {
                m_reference_pyramid->level(k).template_loaded = false;
            }
            return;
        }
        level.cpu_address = cpu;
        level.fpga_address = fpga;
        level.template_loaded = true;
    }
}

void GeoTool::createDistanceMaps()
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    for (int32_t l = 0; l <= p.top_search_level; ++l) {
        const GeoRectangularROI& r = m_acquired_pyramid->levels[l].region;
        HAL_Dist_Addr& map = p.distance_maps[l];
        map = HAL_Dist_Addr();
        map.sizeWord = r.width | (r.height << 11);
        p.distance_map_loaded[l] = 0;
        if (p.hw_assist != 0 && m_camhal != nullptr) {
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

void GeoTool::computeDistanceMaps()
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    const AcquiredImage& base = m_acquired_pyramid->levels[0];
    DmaBounce bounce(p.hw_assist != 0 ? base.region.pixels + 8 : 0);
    for (int32_t l = 0; l <= p.search_start_level; ++l) {
        AcquiredImage& level = m_acquired_pyramid->levels[l];
        const auto w = static_cast<int32_t>(level.region.width);
        const auto h = static_cast<int32_t>(level.region.height);
        const size_t bytes = level.region.pixels;
        bool done = false;
        if (p.hw_assist != 0 && m_camhal != nullptr && bounce.data() != nullptr) {
            if (m_camhal->isHwFilterAvailable()) {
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
            m_basic_tools->dt(w, h, level.distanceMap);
        }
    }
}

bool GeoTool::acquiredImageSetup(int32_t mode)
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    p.is_ref_image = 0;
    delete m_acquired_pyramid;
    m_acquired_pyramid = new AcquiredImagePyramid(p);
    p.acquired_pyramid_ptr = m_acquired_pyramid;
    if (!m_acquired_pyramid->setupDimensions()) {
        m_status = m_acquired_pyramid->status;
        return false;
    }
    createDistanceMaps();
    if (mode == 0 || mode == 1) {
        p.local_minima_avoidance = mode;
        return true;
    }
    if (m_basic_tools == nullptr || !m_acquired_pyramid->setup(*m_basic_tools)) {
        m_status = m_acquired_pyramid->status;
        return false;
    }
    computeDistanceMaps();
    m_basic_tools->resetTimeoutTime();
    p.local_minima_avoidance = m_basic_tools->checkTransVariation(p) != 0 ? 1 : 0;
    return true;
}

int32_t GeoTool::execute(const TY_TRANS_ROT_DATA* transform)
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    TY_GEO_TOOL_RESULTS& r = *m_geo_tool_results_ptr;
    StartTiming();
    reset_results();
    m_status = 0;
    m_annotations.clear();
    m_edge_list_valid = 0;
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
        p.search_roi = m_search_roi;
        const TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        const TY_TRANS_ROT_DATA* t = transform != nullptr ? transform : &identity;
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
            pyramidReady = true;
            createDistanceMaps();
            computeDistanceMaps();
            const int32_t start = p.search_start_level;
            const auto edges = static_cast<uint32_t>(m_acquired_pyramid->levels[start].edges.size());
            const ScaledReferencePattern& base = m_reference_pyramid->level(start).getBasePattern();
            const auto steps = static_cast<uint32_t>(base.countRotationSteps());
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
    for (GEO_MATCH_POINT& m : r.matches) {
        m.angle = roundToHundredths(m.angle);
    }
    r.relative_trans_rot.rotation_in_degrees = roundToHundredths(r.relative_trans_rot.rotation_in_degrees);
    if (!r.matches.empty()) {
        const auto rx = static_cast<float>(p.reference_point_x);
        const auto ry = static_cast<float>(p.reference_point_y);
        r.best_match_offset_x = converter().calcOffsetX(rx, ry, r.matches[0].x, r.matches[0].y);
        r.best_match_offset_y = converter().calcOffsetY(rx, ry, r.matches[0].x, r.matches[0].y);
    }
    r.execution_time = ComputeExecutionTime();
    if (m_generate_edge_list != 0 && pyramidReady) {
        m_annotations.clear();
        buildAnnotations();
        m_edge_list_valid = 1;
    } else {
        m_edge_list_valid = 0;
    }
    deleteWorkObjects();
    return r.success;
}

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
            if (m.y < at->y - s || (m.y <= at->y + s && m.x < at->x)) {
                break;
            }
        }
        r.matches.insert(at, m);
    }
    for (size_t i = 0; i < r.matches.size(); ++i) {
        if (static_cast<int32_t>(r.matches[i].x) == bestX && static_cast<int32_t>(r.matches[i].y) == bestY) {
            r.best_match_index = static_cast<int32_t>(i);
            break;
        }
    }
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
    const GEO_MATCH_POINT& b = r.matches[static_cast<size_t>(std::max(r.best_match_index, 0))];
    r.relative_trans_rot.translation_x = b.x - p.reference_point_x;
    r.relative_trans_rot.translation_y = b.y - p.reference_point_y;
    r.relative_trans_rot.rotation_origin_x = b.x;
    r.relative_trans_rot.rotation_origin_y = b.y;
    r.relative_trans_rot.rotation_in_degrees = b.angle;
    const float radians = b.angle * 3.14159265359f / 180.0f;
    r.relative_trans_rot.cos_of_rotation = std::cos(radians);
    r.relative_trans_rot.sin_of_rotation = std::sin(radians);
}

void GeoTool::buildAnnotations()
{
    TY_GEO_SEARCH_PARAMETERS& p = *m_geo_tool_params_ptr;
    AcquiredImage& level0 = m_acquired_pyramid->levels[0];
    int16_t* e = level0.magnitude;
    const auto width = static_cast<int32_t>(level0.region.width);
    const auto height = static_cast<int32_t>(level0.region.height);
    const int32_t W = p.image_dim_x;
    const GeoRectangularROI& pr = p.pattern_roi;
    const auto cx = static_cast<int32_t>((pr.left + pr.right + 1) >> 1);
    const auto cy = static_cast<int32_t>((pr.top + pr.bottom + 1) >> 1);
    std::unordered_set<int64_t> taught;
    for (const SimpleEdgePoint& q : m_reference_pyramid->level(0).edges) {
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
            if (v > 0) {
                m_annotations.push_back(EDGE_LOCATION{static_cast<int16_t>(p.search_roi_origin_y + row),
                                                      static_cast<int16_t>(p.search_roi_origin_x + col),
                                                      static_cast<int16_t>(v / 4)});
            }
        }
    }
}

void GeoTool::reload_FPGA()
{
    if (m_initialized == 0 || m_ever_initialized == 0 || m_reference_pyramid == nullptr) {
        return;
    }
    delete m_basic_tools;
    m_basic_tools = new GeoSearchBasicTools();
    loadTemplates();
    if (m_acquired_setup_done == 0 && m_acquired_pyramid == nullptr) {
        if (!acquiredImageSetup(2)) {
            conPrintf("GEO ERROR : acquired image setup failed.\n");
            m_initialized = 0;
        }
        m_acquired_setup_done = 1;
    }
    deleteWorkObjects();
}

}  // namespace lmsx
