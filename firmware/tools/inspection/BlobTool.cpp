// The blob tool's parameters and set-up, and the learning of its colour
// probes at set-up and at remote teach.
#include "tools/inspection/BlobTool.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "hal/CamHal.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/BlobToolColor.h"
#include "vision/ImageProcessing/ColorStatistics.h"

namespace lmsx {

namespace {

bool aboveByte(int32_t value) { return static_cast<uint32_t>(value) > 255u; }

}  // namespace

TY_BLOB_TOOL_PARAMS::TY_BLOB_TOOL_PARAMS()
    : area_min(INT32_MIN), area_max(INT32_MAX), perimeter_min(-static_cast<double>(FLT_MAX)),
      perimeter_max(FLT_MAX), compactness_min(-static_cast<double>(FLT_MAX)), compactness_max(FLT_MAX),
      major_axis_length_min(-static_cast<double>(FLT_MAX)), major_axis_length_max(FLT_MAX),
      minor_axis_length_min(-static_cast<double>(FLT_MAX)), minor_axis_length_max(FLT_MAX),
      major_axis_angle_min(-static_cast<double>(FLT_MAX)), major_axis_angle_max(FLT_MAX),
      eccentricity_min(-static_cast<double>(FLT_MAX)), eccentricity_max(FLT_MAX),
      minradius_min(-static_cast<double>(FLT_MAX)), minradius_max(FLT_MAX),
      maxradius_min(-static_cast<double>(FLT_MAX)), maxradius_max(FLT_MAX)
{
    trans_rot.translation_x = 0.0;
    trans_rot.translation_y = 0.0;
    trans_rot.rotation_origin_x = 0.0;
    trans_rot.rotation_origin_y = 0.0;
}

BlobTool::BlobTool(const char* name) : BaseTool(name), m_histogram(256)
{
    m_hal = CamHal::Instance();
    reset_results();
}

BlobTool::~BlobTool()
{
    deleteBlobs();
    deleteOwnedRegions();
}

void BlobTool::deleteBlobs()
{
    for (Blob* b : m_blobs)
        delete b;
    m_blobs.clear();
    m_smallest = nullptr;
    m_largest = nullptr;
}

void BlobTool::deleteOwnedRegions()
{
    delete m_params.region;
    m_params.region = nullptr;
    for (ColorProbe& probe : m_params.color_probes) {
        delete probe.roi;
        probe.roi = nullptr;
    }
}

void BlobTool::reset_results()
{
    TY_TRANS_ROT_DATA* const reloc = m_results.measure_reloc;
    m_results = TY_BLOB_TOOL_RESULTS{};
    m_results.measure_reloc = reloc;
}

bool BlobTool::initialize(TY_BLOB_TOOL_PARAMS& params)
{
    reset_results();
    // The tool owns the regions the record points at; regions the new record
    // no longer names are freed now.
    if (m_params.region != params.region)
        delete m_params.region;
    for (ColorProbe& old : m_params.color_probes) {
        const bool kept = std::any_of(params.color_probes.begin(), params.color_probes.end(),
                                      [&old](const ColorProbe& p) { return p.roi == old.roi; });
        if (!kept)
            delete old.roi;
    }
    m_params = params;

    ActiveImageSource* source = ActiveImageSource::current();
    m_initialized = false;
    std::unique_ptr<AreaROI> region(m_params.region ? constructAreaROI(*m_params.region) : nullptr);
    if (region == nullptr)
        return false;

    if (isColorType(m_params.blob_type)) {
        if (source == nullptr || source->getRGBImage() == nullptr) {
            m_results.status = BLOB_STATUS_NO_COLOR_IMAGE;
            return false;
        }
        m_colorModel = std::make_unique<ColorModel>();
        if (!learnProbeAverages(params))
            return false;
        m_colorModel->configure(m_params.color_probes);
    }

    m_region = std::move(region);
    correctParameters();
    m_initialized = true;
    return true;
}

bool BlobTool::learnProbeAverages(TY_BLOB_TOOL_PARAMS& caller)
{
    ActiveImageSource* source = ActiveImageSource::current();
    for (size_t i = 0; i < m_params.color_probes.size(); ++i) {
        ColorProbe& probe = m_params.color_probes[i];
        if (probe.valid != 0)
            continue;
        if (m_params.reference_image_available == 0) {
            std::printf(
                "ERROR in BlobTool::initialize: Invalid probe average found when no reference image is "
                "available\n");
            m_results.status = BLOB_STATUS_PROBE_WITHOUT_REFERENCE;
            return false;
        }
        if (probe.roi == nullptr) {
            std::printf("ERROR in BlobTool::initialize: NULL ROI in color probe\n");
            m_results.status = BLOB_STATUS_PROBE_WITHOUT_REGION;
            return false;
        }
        if (!measureProbe(*source->getRGBImage(), source->getGrayImage(), *probe.roi, probe))
            return false;
        if (i < caller.color_probes.size()) {
            caller.color_probes[i].averageColor = probe.averageColor;
            caller.color_probes[i].valid = 1;
        }
    }
    return true;
}

bool BlobTool::measureProbe(const Image<RGBPixel>& rgb, const Image<unsigned char>* gray, const AreaROI& region,
                            ColorProbe& probe)
{
    ColorStatistics statistics;
    const int r = gray == nullptr ? COLOR_STATISTICS_SIZES_DIFFER
                                  : computeColorStatistics(rgb, *gray, region, ColorStatisticsParameters{}, statistics);
    if (r != 0) {
        std::printf("ERROR in BlobTool::initialize: computeColorStatistics returned %d\n", r);
        m_results.status = BLOB_STATUS_PROBE_STATISTICS;
        return false;
    }
    probe.averageColor.hue = static_cast<int16_t>(static_cast<uint16_t>(statistics.hue.average));
    probe.averageColor.saturation = static_cast<uint8_t>(statistics.saturation.average);
    probe.averageColor.intensity = static_cast<uint8_t>(statistics.intensity.average);
    probe.valid = 1;
    return true;
}

void BlobTool::correctParameters()
{
    TY_BLOB_TOOL_PARAMS& p = m_params;
    if (static_cast<uint32_t>(p.min_blob_size) >= static_cast<uint32_t>(p.max_blob_size)) {
        std::printf("ERROR: BlobTool::initialize got min_blob_size(%ld) >= max_blob_size(%ld)\n",
                    static_cast<long>(p.min_blob_size), static_cast<long>(p.max_blob_size));
        p.min_blob_size = 20;
        p.max_blob_size = 1300000;
    }
    if (aboveByte(p.threshold)) {
        std::printf("ERROR: BlobTool::initialize got threshold of %ld\n", static_cast<long>(p.threshold));
        p.threshold = 127;
    }
    if (aboveByte(p.reject_level)) {
        std::printf("ERROR: BlobTool::initialize got reject_level of %ld\n", static_cast<long>(p.reject_level));
        p.reject_level = 255;
    }
    if (p.blob_type < BLOB_DARK || p.blob_type > BLOB_INVERTED_COLOR) {
        std::printf("ERROR: BlobTool::initialize got blob_type of %d\n", static_cast<int>(p.blob_type));
        p.blob_type = BLOB_BRIGHT;
    }
    if (isColorType(p.blob_type))
        return;
    if (p.blob_threshold_type != BLOB_THRESHOLD_ABSOLUTE && p.blob_threshold_type != BLOB_THRESHOLD_ADAPTIVE) {
        std::printf("ERROR: BlobTool::initialize got blob_threshold_type of %d\n",
                    static_cast<int>(p.blob_threshold_type));
        p.blob_threshold_type = BLOB_THRESHOLD_ADAPTIVE;
    }
    if (aboveByte(p.adaptive_low)) {
        std::printf("ERROR: BlobTool::initialize got adaptive_low of %ld\n", static_cast<long>(p.adaptive_low));
        p.adaptive_low = 0;
    }
    if (aboveByte(p.adaptive_high)) {
        std::printf("ERROR: BlobTool::initialize got adaptive_high of %ld\n", static_cast<long>(p.adaptive_high));
        p.adaptive_high = 0;
    }
    if (static_cast<uint32_t>(p.adaptive_low) >= static_cast<uint32_t>(p.adaptive_high)) {
        std::printf("ERROR: BlobTool::initialize got adaptive_low(%ld) >= adaptive_high(%ld)\n",
                    static_cast<long>(p.adaptive_low), static_cast<long>(p.adaptive_high));
        p.adaptive_low = 0;
        p.adaptive_high = 255;
    }
}

bool BlobTool::isRemoteTeachable() const
{
    return m_params.remote_teach_enabled != 0 && isColorType(m_params.blob_type) &&
           !m_params.color_probes.empty();
}

bool BlobTool::remoteTeach(const TY_TRANS_ROT_DATA& transRot)
{
    if (!isRemoteTeachable())
        return true;
    m_initialized = relearnProbes(MakePointTransform(transRot));
    return true;
}

bool BlobTool::relearnProbes(const PointTransform& transform)
{
    if (!isColorType(m_params.blob_type))
        return false;
    ActiveImageSource* source = ActiveImageSource::current();
    int32_t width = 0;
    int32_t height = 0;
    const Image<RGBPixel>* rgb = source ? source->getRGBImage() : nullptr;
    const Image<unsigned char>* gray = source ? source->getGrayImage() : nullptr;
    if (rgb == nullptr || gray == nullptr || !source->getCurrentFov(width, height)) {
        m_results.status = BLOB_STATUS_NO_COLOR_IMAGE;
        return false;
    }
    if (m_colorModel == nullptr)
        m_colorModel = std::make_unique<ColorModel>();
    for (ColorProbe& probe : m_params.color_probes) {
        probe.valid = 0;
        if (probe.roi == nullptr) {
            std::printf("ERROR in BlobTool::initializeColorProbes: NULL ROI in color probe\n");
            m_results.status = BLOB_STATUS_PROBE_WITHOUT_REGION;
            return false;
        }
        std::unique_ptr<AreaROI> moved(probe.roi->clone());
        moved->applyTransform(transform);
        if (!moved->fitsWithinFOV(0, width - 1, 0, height - 1)) {
            m_results.status = BLOB_STATUS_PROBE_OUT_OF_FOV;
            return false;
        }
        if (!measureProbe(*rgb, gray, *moved, probe))
            return false;
    }
    m_colorModel->configure(m_params.color_probes);
    return true;
}

}  // namespace lmsx
