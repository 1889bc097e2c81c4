// The object tool along an elliptical arc band: the band is sampled by the
// line engine (or in software from the current image), averaged across its
// paths into one profile and evaluated by the vision core's path functions.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "hal/CamHal.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/ObjectTool.h"
#include "vision/ImageProcessing/PathEdgeFinders.h"
#include "vision/ImageProcessing/PathProfile.h"
#include "vision/ImageProcessing/ROI/EllipticalArcROI.h"
#include "vision/Math/BasicMath.h"

namespace lmsx {

namespace {

constexpr float kVcDegreesToRadians = 0.017453292519944444f;

// Works in hundredths, so 12.346 becomes 1234.6, then 1235, then 12.35.
float vcRoundTo100th(float v)
{
    return static_cast<float>(lmsx::round(v * 100.0) / 100.0);
}

// A missing HAL or imager counts as not fitting. RunToolFPGA relies on this: it dereferences m_hal
// only after this check has passed.
bool bandFitsFov(CamHal* hal, const EllipticalArcROI& band)
{
    if (hal == nullptr || hal->getImager() == nullptr) {
        return false;
    }
    tagRECT fov;
    hal->getImager()->getCurrentFov(fov);
    return band.fitsWithinFOV(fov.left, fov.right, fov.top, fov.bottom);
}

// The band's points become its taught points moved by the transform, and the
// transform is kept for the field-of-view check of its corners.
void placeBand(EllipticalArcROI& band, const PointTransform& transform)
{
    band.applyTransform(transform);
    band.StoreTform(transform);
}

}  // namespace

// Rebuilds the band from the parameters. The old region and point table are deleted and nulled
// first, so a repeated call neither leaks them nor leaves a table that belongs to another band.
bool ObjectTool::buildArc()
{
    delete arc_region;
    arc_region = nullptr;
    delete[] hw_points;
    hw_points = nullptr;
    const TY_OBJECT_TOOL_PARAMS& p = *m_params;
    // The ellipse takes half of each configured extent, and radians: a width of 200 with a
    // rotation of 90 degrees is passed as 100 and about 1.571.
    const FloatCartesianEllipse ellipse(FloatCartesianPoint(p.ellipse_center_x, p.ellipse_center_y),
                                        p.ellipse_width * 0.5, p.ellipse_height * 0.5,
                                        p.ellipse_rotation * kVcDegreesToRadians);
    arc_region = new EllipticalArcROI(ellipse, p.start_angle * kVcDegreesToRadians, p.stop_angle * kVcDegreesToRadians,
                                      p.direction_cw, p.roi_width, p.sample_rate);
    // Parameters the region refuses (a grid too large among them) leave it without samples.
    if (arc_region == nullptr || !arc_region->hasGrid()) {
        std::printf("ObjectTool::initialize() ERROR - NULL ROI object \n");
        return false;
    }
    arc_region->computePaths();
    // With the hardware assist off, no points are loaded and the build still succeeds; runs then
    // go through RunTool, which needs no point table.
    if (hw_assist_enabled != 0 && !loadArcPoints()) {
        std::printf(
            "ObjectTool::initialize() ERROR - Unable to load the FPGA HW "
            "Assist Memory \n");
        return false;
    }
    return true;
}

// Fills hw_points from the band and gets the handle RunToolFPGA runs with. A zero handle means
// failure, also when there is no HAL, and the count is cleared with it.
bool ObjectTool::loadArcPoints()
{
    delete[] hw_points;
    // Two 16-bit values are reserved per sample, so a band of 200 by 10 samples gives a count of
    // 4000. RunToolFPGA passes this same count to the engine, not the number of samples.
    hw_point_count = 2 * arc_region->getWidth() * arc_region->getHeight();
    // The lower bound of one keeps a zero or negative count from reaching new[], where a negative
    // one would turn into a huge size.
    hw_points = new uint16_t[static_cast<size_t>(std::max(hw_point_count, 1))];
    hw_points_handle = m_hal != nullptr ? m_hal->LoadLineToolHwAssist(*arc_region, hw_points) : 0;
    if (hw_points_handle == 0) {
        hw_point_count = 0;
        return false;
    }
    return true;
}

// Loads the points again for an arc tool that was ready. Line tools, tools not initialized and
// tools without the hardware assist have no table to restore and return early.
void ObjectTool::reload_FPGA()
{
    if (m_initialized == 0 || m_params->roi_type != OBJECT_ROI_ARC) {
        return;
    }
    if (arc_region == nullptr) {
        std::printf("ObjectTool::reload_FPGA() ERROR - NULL ROI object \n");
        return;
    }
    if (hw_assist_enabled == 0) {
        return;
    }
    // The band may still sit where the last run moved it. It goes back to its taught place first,
    // because RunToolFPGA hands the run's transform to the engine separately and a moved table
    // would be relocated twice.
    placeBand(*arc_region, PointTransform());
    if (!loadArcPoints()) {
        std::printf(
            "ObjectTool::reload_FPGA() ERROR - Unable to load the FPGA HW "
            "Assist Memory \n");
        m_initialized = 0;
        // A tool that cannot run answers no earlier run's results either.
        reset_results();
    }
}

int ObjectTool::ExecuteObjectToolVC(TY_TRANS_ROT_DATA* transRot)
{
    if (m_initialized == 0) {
        std::printf("ObjectTool::ExecuteObjectToolVC() ERROR - tool not initialized \n");
        m_results->success = 0;
        return 0;
    }
    StartTiming();
    TY_OBJECT_TOOL_RESULTS& r = *m_results;
    // PopulateResultStructs appends to these vectors, so they must be empty before a run or the
    // earlier run's entries would stay in front of the new ones.
    r.line_profile.clear();
    r.edge_strength_profile.clear();
    r.edge_locations_profile.clear();
    r.edges.clear();
    r.objects.clear();
    const int ran = hw_assist_enabled != 0 ? RunToolFPGA(transRot) : RunTool(transRot);
    if (ran == 1) {
        r.execution_time = ComputeExecutionTime();
        return 1;
    }
    reset_results();
    return 0;
}

// The software path: moves the band, samples the current grey image along its paths, averages the
// samples into a profile and passes that to FindObjects. A null transRot runs at the taught
// position.
int ObjectTool::RunTool(TY_TRANS_ROT_DATA* transRot)
{
    if (m_initialized == 0) {
        std::printf("ObjectTool::RunTool() ERROR - not initialized \n");
        m_results->success = 0;
        return 0;
    }
    if (arc_region == nullptr) {
        std::printf("ObjectTool::RunTool() ERROR - NULL ROI pointer \n");
        return 0;
    }
    placeBand(*arc_region, MakePointTransform(transRot != nullptr ? *transRot : IDENTITY_TRANS_ROT));
    if (!bandFitsFov(m_hal, *arc_region)) {
        return 0;
    }
    ActiveImageSource* source = ActiveImageSource::current();
    const Image<unsigned char>* grey = source != nullptr ? source->getGrayImage() : nullptr;
    Image<unsigned char> sampled;
    // A missing image and a failed sampling end in the same message and the same failed run.
    if (grey == nullptr || !SampleAlongPaths(*grey, *arc_region, sampled)) {
        std::printf("ObjectTool::RunTool() - ROI outside of FOV \n");
        return 0;
    }
    PathProfile profile;
    CreateLineProfile(sampled, profile);
    if (profile.count == 0) {
        std::printf("ObjectTool::RunTool() ERROR - Empty line profile \n");
        return 0;
    }
    FindObjects(profile);
    return 1;
}

// The hardware path: the loaded points stay as taught and the engine receives the transform q. The
// band itself is moved as well, for the field-of-view check and for FindObjects.
int ObjectTool::RunToolFPGA(TY_TRANS_ROT_DATA* transRot)
{
    const PointTransform q = MakePointTransform(transRot != nullptr ? *transRot : IDENTITY_TRANS_ROT);
    if (m_initialized == 0 || arc_region == nullptr) {
        std::printf("ObjectTool::RunTool() ERROR - not initialized \n");
        m_results->success = 0;
        return 0;
    }
    const int32_t width = arc_region->getWidth();
    const int32_t height = arc_region->getHeight();
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) + 16;
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100 by
    // 10 samples need 1016 bytes with the 16 spare ones and get 1024.
    auto* buffer = static_cast<unsigned char*>(std::aligned_alloc(32, (bytes + 31) / 32 * 32));
    if (buffer == nullptr) {
        std::printf("ObjectTool::RunToolFPGA() - Unable to malloc image buf \n");
        return 0;
    }
    // The image only wraps the buffer; this function frees it, on every path.
    Image<unsigned char> image(width, height, buffer, false);
    placeBand(*arc_region, q);
    int result = 0;
    if (!bandFitsFov(m_hal, *arc_region)) {
        result = 0;
    } else if (m_hal->RunLineToolHwAssist(hw_points_handle, static_cast<uint32_t>(hw_point_count), q, image) != 0) {
        std::printf("ObjectTool::RunTool() ERROR - Line Tool HW assist failed \n");
        m_results->success = 0;
    } else {
        PathProfile profile;
        CreateLineProfile(image, profile);
        if (profile.count == 0) {
            std::printf("ObjectTool::RunTool() ERROR - Empty line profile \n");
        } else {
            // The profile now holds all that is needed, so the samples are released before the
            // evaluation. The pointer is nulled because the free at the end runs on this path too.
            std::free(buffer);
            buffer = nullptr;
            FindObjects(profile);
            result = 1;
        }
    }
    std::free(buffer);
    return result;
}

// Smooths the profile, marks the edge locations by the chosen detection type, lets VCObjectFind
// turn them into objects and stores the outcome. The profile is changed in place, so the reported
// line profile is the smoothed one.
void ObjectTool::FindObjects(PathProfile& profile)
{
    const TY_OBJECT_TOOL_PARAMS& p = *m_params;
    SmoothLineProfile(profile, FilterLength(p.filter_type));
    PathProfile locations;
    PathProfile strength;
    switch (p.detection_type) {
    case 0:
        applied_level = p.detection_value;
        FindEdgesFromLineProfile(profile, locations, applied_level);
        break;
    case 1: {
        int32_t lo = profile.count > 0 ? profile[0] : 0;
        int32_t hi = lo;
        for (int32_t i = 1; i < profile.count; ++i) {
            if (profile[i] > hi) {
                hi = profile[i];
            } else if (profile[i] < lo) {
                lo = profile[i];
            }
        }
        // The level lies detection_value percent of the way from darkest to brightest, rounded by
        // the added 50: 40 to 200 at 33 gives 40 + 5330 / 100 = 93. A spread of 10 or less is
        // treated as flat and gets -100, below the 8-bit grey range.
        applied_level = hi - lo < 11 ? -100 : lo + ((hi - lo) * p.detection_value + 50) / 100;
        FindEdgesFromLineProfile(profile, locations, applied_level);
        break;
    }
    case 2:
        applied_level = p.detection_value;
        // Only this case fills the strength profile, which is why PopulateResultStructs copies
        // strength and locations for type 2 alone.
        FindEdgesFromEdgeStrengthProfile(profile, strength, locations, p.detection_value, p.sample_rate);
        DilateAndThinLocationProfile(locations, p.sample_rate == 1 ? 1 : 2);
        break;
    default: std::printf("ObjectTool::RunTool() ERROR - Invalid detection type (%d) \n", p.detection_type); break;
    }
    VCObjectToolParams params;
    params.minimumSize = p.min_object_width;
    params.maximumSize = p.max_object_width;
    params.objectsAtEnds = p.end_objects;
    params.edgeWidth = p.sample_rate;
    params.threshold = p.detection_value;
    params.polarity = p.object_type;
    VCObjectToolResults results;
    std::vector<VCObject> objects;
    // The region passed here still carries this run's transform, so placeBand has to come before
    // FindObjects.
    VCObjectFind(locations, profile, *arc_region, params, results, objects);
    PopulateResultStructs(profile, locations, strength, results, 0.0, 0.0, objects);
}

// Copies one evaluation into the results and marks the run successful. It appends to the vectors
// and relies on ExecuteObjectToolVC having emptied them. On the arc path dx and dy are passed as
// 0.
void ObjectTool::PopulateResultStructs(const PathProfile& profile, const PathProfile& locations,
                                       const PathProfile& strength, const VCObjectToolResults& results, double dx,
                                       double dy, const std::vector<VCObject>& objects)
{
    TY_OBJECT_TOOL_RESULTS& r = *m_results;
    for (int32_t i = 0; i < profile.count; ++i) {
        r.line_profile.push_back(static_cast<uint8_t>(profile[i]));
    }
    for (const VCObject& o : objects) {
        r.objects.push_back(TY_OBJECT_ELEMENT{o.type, o.x, o.y, o.size});
    }
    // Stays 0 for the two level-based detection types, which compute no strength profile.
    r.max_edge_strength = 0;
    if (m_params->detection_type == 2) {
        for (int32_t i = 0; i < strength.count; ++i) {
            r.edge_strength_profile.push_back(static_cast<int16_t>(strength[i]));
        }
        for (int32_t i = 0; i < locations.count; ++i) {
            r.edge_locations_profile.push_back(static_cast<uint8_t>(locations[i]));
        }
        r.max_edge_strength = EdgeStrengthPeak(r.edge_strength_profile);
    }
    r.bright_object_count = results.brightObjectCount;
    r.dark_object_count = results.darkObjectCount;
    r.total_object_count = results.objectCount;
    r.min_bright_object_width = results.smallestBrightSize;
    r.max_bright_object_width = results.largestBrightSize;
    r.min_dark_object_width = results.smallestDarkSize;
    r.max_dark_object_width = results.largestDarkSize;
    r.delta_x = static_cast<float>(dx);
    r.delta_y = static_cast<float>(dy);
    r.success = 1;
    // Only the stored positions are rounded to hundredths; the object sizes and the width limits
    // keep their full precision.
    for (TY_OBJECT_ELEMENT& o : r.objects) {
        o.x = vcRoundTo100th(o.x);
        o.y = vcRoundTo100th(o.y);
    }
}

}  // namespace lmsx
