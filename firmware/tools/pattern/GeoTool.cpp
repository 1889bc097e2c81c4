// The geometric find tool: its set-up and teach, and the FPGA reload.
#include "tools/pattern/GeoTool.h"

#include <cmath>
#include <cstring>
#include <memory>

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
