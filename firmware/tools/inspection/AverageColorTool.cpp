/*
 * Measures the average and spread of the colour channels in a region that moves with a transform.
 * The parameters are set through GetParamsPtr, then Initialize checks the region, the colour space
 * and the reject levels. Execute times one run of measure, which relocates the region, asks the
 * vision core for statistics and turns them into rounded results. GetResult hands these out by id,
 * everything but the success flag only while success is nonzero. Execute does not touch the
 * minimum and maximum times, so UpdateStats is a separate call after it.
 */
#include "tools/inspection/AverageColorTool.h"

#include <algorithm>
#include <cstdio>

#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/AvgGrayTool.h"
#include "vision/ImageProcessing/ColorMatch.h"
#include "vision/ImageProcessing/ColorStatistics.h"

namespace lmsx {

namespace {

ChannelResult rounded(const ChannelStatistics& s)
{
    // Adding one half before the cast rounds values from zero up to the nearest integer: 127.5
    // gives 128 and 127.4 gives 127.
    return ChannelResult{static_cast<int32_t>(s.average + 0.5f), s.standardDeviation};
}

const char* spaceName(int32_t space)
{
    // The null for an unknown value doubles as the validity test: Initialize refuses such a space,
    // and PrintParams prints its number instead of a name.
    switch (space) {
    case AVGCOLOR_SPACE_GRAY: return "Gray";
    case AVGCOLOR_SPACE_HSI: return "HSI";
    case AVGCOLOR_SPACE_RGBI: return "RGBI";
    default: return nullptr;
    }
}

}  // namespace

AverageColorTool::AverageColorTool(const char* name) : BaseTool(name) { ResetResults(); }

AverageColorTool::~AverageColorTool() { delete m_params.region; }

void AverageColorTool::ResetResults()
{
    // The last execution time outlives the reset, so clearing the results at the start of a run
    // does not lose it.
    const float time = m_results.executionTime;
    m_results = AverageColorToolResults{};
    m_results.executionTime = time;
}

void AverageColorTool::SetUndefinedResults()
{
    for (ChannelResult* c : {&m_results.red, &m_results.green, &m_results.blue, &m_results.hue,
                             &m_results.saturation, &m_results.intensity}) {
        // Zero is a possible reading, so -1 marks an average that could not be measured.
        c->average = -1;
        c->stdDev = 0.0f;
    }
}

bool AverageColorTool::Initialize()
{
    ResetResults();
    // Cleared before the checks, so a failed second initialisation also keeps Execute from
    // measuring with the changed parameters.
    m_initialized = false;
    if (m_params.region == nullptr) {
        m_results.status = AVGCOLOR_ROI_OUT_OF_FOV;
        return false;
    }
    ActiveImageSource* source = ActiveImageSource::current();
    int32_t width = 0;
    int32_t height = 0;
    // The order of the tests matters: getCurrentFov fills width and height before the region is
    // compared with them. The limits are last indices, so a 640 x 480 field allows columns 0 to
    // 639 and rows 0 to 479.
    if (source == nullptr || !source->getCurrentFov(width, height) ||
        !m_params.region->fitsWithinFOV(0, width - 1, 0, height - 1)) {
        std::printf("ERROR: AverageColorTool base ROI does not fit within FOV\n");
        m_results.status = AVGCOLOR_ROI_OUT_OF_FOV;
        return false;
    }
    if (spaceName(m_params.colorSpace) == nullptr) {
        std::printf("AverageColorTool::Initialize: Invalid ColorSpace (%d)\n",
                    static_cast<int>(m_params.colorSpace));
        return false;
    }
    // Equal levels are accepted; only a reversed pair is refused.
    if (m_params.lowerReject > m_params.upperReject) {
        std::printf(
            "AverageColorTool::Initialize: lower reject exceeds upper reject (lower: %d, upper: "
            "%d)\n",
            m_params.lowerReject, m_params.upperReject);
        return false;
    }
    m_initialized = true;
    return true;
}

bool AverageColorTool::Execute(TY_TRANS_ROT_DATA* transRot)
{
    StartTiming();
    if (m_initialized) {
        // A null transform stands for the identity, which measures the region where it was set.
        measure(MakePointTransform(transRot ? *transRot : IDENTITY_TRANS_ROT));
    } else {
        std::printf("ERROR: AverageColorTool::execute: attempt to run an uninitialized tool\n");
        m_results.success = 0;
        m_results.status = AVGCOLOR_NOT_INITIALIZED;
    }
    // The timer's 100 us units become milliseconds: a reading of 25 is stored as 2.5.
    m_results.executionTime = static_cast<float>(ComputeExecutionTime()) / 10.0f;
    return m_results.success != 0;
}

void AverageColorTool::measure(const PointTransform& transform)
{
    ResetResults();
    m_results.success = 1;
    // The move is made on a copy, so the shift of one run does not add to that of the next.
    // Dereferencing the region relies on Initialize having refused a null one.
    std::unique_ptr<AreaROI> moved = relocateRegion(*m_params.region, transform);
    ActiveImageSource* source = ActiveImageSource::current();
    const Image<unsigned char>* gray = source ? source->getGrayImage() : nullptr;
    const Image<RGBPixel>* rgb = source ? source->getRGBImage() : nullptr;
    const bool grayOnly = m_params.colorSpace == AVGCOLOR_SPACE_GRAY;
    // The grey image is needed in every colour space, since the colour form below takes it as
    // well. The colour image may be missing only in the Gray space.
    if (moved == nullptr || gray == nullptr || (rgb == nullptr && !grayOnly)) {
        m_results.status = AVGCOLOR_ROI_OUT_OF_FOV;
        m_results.success = 0;
        return;
    }
    ColorStatisticsParameters parameters;
    parameters.minIntensity = m_params.lowerReject;
    parameters.maxIntensity = m_params.upperReject;
    parameters.colorSpace = m_params.colorSpace;
    ColorStatistics statistics;
    // The vision core's colour form counts nothing in the Gray space; its
    // grey form measures the intensity that space stands for.
    const int outcome = grayOnly
                            ? computeColorStatistics(*gray, *moved, parameters, statistics)
                            : computeColorStatistics(*rgb, *gray, *moved, parameters, statistics);
    if (m_params.annotate != 0) {
        ColorModel model;
        // The Gray space also runs without a colour image; the model then stays as constructed and
        // the annotation carries the statistics.
        if (rgb != nullptr) {
            model.configure(*rgb, *gray, *moved, m_params.lowerReject, m_params.upperReject);
        }
        m_annotation = std::make_unique<AverageColorToolAnnotation>(statistics, model);
    }
    switch (outcome) {
    case COLOR_STATISTICS_OK:
        m_results.red = rounded(statistics.red);
        m_results.green = rounded(statistics.green);
        m_results.blue = rounded(statistics.blue);
        m_results.hue = rounded(statistics.hue);
        // Hue is an angle, so 360 is the same as 0: an average of 359.6 rounds to 360 and is
        // stored as 0.
        if (m_results.hue.average >= 360) {
            m_results.hue.average = 0;
        }
        m_results.saturation = rounded(statistics.saturation);
        m_results.intensity = rounded(statistics.intensity);
        break;
    case COLOR_STATISTICS_NO_SEGMENTS:
    case COLOR_STATISTICS_NO_PIXELS:
        // Success stays set, which lets GetResult deliver this status and the -1 averages. The
        // code is stored unconverted, so the vision core's values must agree with
        // AverageColorStatus.
        m_results.status = outcome;
        SetUndefinedResults();
        break;
    default:
        std::printf(
            "AverageColorTool: Unknown error (code %d) returned by computeColorStatistics\n",
            outcome);
        break;
    }
}

void AverageColorTool::UpdateStats()
{
    const double t = m_results.executionTime;
    updateExecutionStats(m_stats, m_statsValid, t);
}

void AverageColorTool::PrintParams(const TY_TRANS_ROT_DATA& transRot) const
{
    const char* name = spaceName(m_params.colorSpace);
    if (name != nullptr) {
        std::printf("AverageColorTool params: color space %s", name);
    } else {
        std::printf("AverageColorTool params: color space Unknown (%d)",
                    static_cast<int>(m_params.colorSpace));
    }
    std::printf(", reject %d..%d, annotate %d, translation %f %f, rotation %f\n",
                m_params.lowerReject, m_params.upperReject, static_cast<int>(m_params.annotate),
                transRot.translation_x, transRot.translation_y,
                static_cast<double>(transRot.rotation_in_degrees));
}

void AverageColorTool::PrintResults() const
{
    const AverageColorToolResults& r = m_results;
    std::printf(
        "AverageColorTool results: success %d, status %d, time %f\n"
        "  red %d %f, green %d %f, blue %d %f\n  hue %d %f, saturation %d %f, intensity %d %f\n",
        static_cast<int>(r.success), static_cast<int>(r.status),
        static_cast<double>(r.executionTime), static_cast<int>(r.red.average),
        static_cast<double>(r.red.stdDev), static_cast<int>(r.green.average),
        static_cast<double>(r.green.stdDev), static_cast<int>(r.blue.average),
        static_cast<double>(r.blue.stdDev), static_cast<int>(r.hue.average),
        static_cast<double>(r.hue.stdDev), static_cast<int>(r.saturation.average),
        static_cast<double>(r.saturation.stdDev), static_cast<int>(r.intensity.average),
        static_cast<double>(r.intensity.stdDev));
}

ChannelResult* AverageColorTool::channel(TY_COMM_TOOL_TOOL_DATA_ID id)
{
    // Both ids of a channel lead to the same record; the callers tell the average from the
    // deviation by the parity of the id.
    switch (id) {
    case TR_RESULT_RED_AVERAGE:
    case TR_RESULT_RED_STD_DEV: return &m_results.red;
    case TR_RESULT_GREEN_AVERAGE:
    case TR_RESULT_GREEN_STD_DEV: return &m_results.green;
    case TR_RESULT_BLUE_AVERAGE:
    case TR_RESULT_BLUE_STD_DEV: return &m_results.blue;
    case TR_RESULT_HUE_AVERAGE:
    case TR_RESULT_HUE_STD_DEV: return &m_results.hue;
    case TR_RESULT_SATURATION_AVERAGE:
    case TR_RESULT_SATURATION_STD_DEV: return &m_results.saturation;
    case TR_RESULT_INTENSITY_AVERAGE:
    case TR_RESULT_INTENSITY_STD_DEV: return &m_results.intensity;
    default: return nullptr;
    }
}

bool AverageColorTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    if (id == TR_RESULT_SUCCESS) {
        value = m_results.success;
        return true;
    }
    // From here on a failed run yields nothing, not even its status; that can still be read
    // through GetResultsPtr.
    if (m_results.success == 0) {
        return false;
    }
    if (id == TR_RESULT_STATUS_AVERAGECOLOR) {
        value = m_results.status;
        return true;
    }
    ChannelResult* c = channel(id);
    // Relies on the ids alternating from TR_RESULT_RED_AVERAGE on: offsets 0, 2, 4 are averages
    // and 1, 3, 5 deviations. The null test keeps ids outside the channels from being judged by
    // parity alone.
    if (c != nullptr && (id - TR_RESULT_RED_AVERAGE) % 2 == 0) {
        value = c->average;
        return true;
    }
    printInvalidResult("ERROR AverageColorTool::GetResult() - Invalid int result id: %d (%s) \n",
                       TT_AVERAGECOLOR, id);
    return false;
}

bool AverageColorTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int, bool)
{
    if (m_results.success == 0) {
        return false;
    }
    ChannelResult* c = channel(id);
    // Odd offsets are the deviations; an average id asked for as a float ends in the error line.
    if (c != nullptr && (id - TR_RESULT_RED_AVERAGE) % 2 == 1) {
        value = c->stdDev;
        return true;
    }
    printInvalidResult(
        "ERROR AverageColorTool::GetResult() - Invalid float result id: %d (%s) \n",
        TT_AVERAGECOLOR, id);
    return false;
}

bool AverageColorTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT&, int, bool)
{
    // No result of this tool is a point, so each id is reported as invalid after a successful run;
    // a failed run stays silent, as in the other forms.
    if (m_results.success != 0) {
        printInvalidResult(
            "ERROR AverageColorTool::GetResult() - Invalid POINT result id: %d (%s) \n",
            TT_AVERAGECOLOR, id);
    }
    return false;
}

}  // namespace lmsx
