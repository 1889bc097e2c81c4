/*
 * Measures the average grey level and its deviation in a region that follows a transform.
 * initialize takes over the caller's ROIData and builds m_baseRegion from it; execute then times
 * executeCore, which moves a copy of that base, measures it in the current grey image and fills
 * m_results for GetResult. The tool has to be initialised successfully first, or a run ends with
 * AVGGRAY_NOT_INITIALIZED. relocateRegion is a free function because AverageColorTool moves its
 * region the same way.
 */
#include "tools/inspection/AvgGrayTool.h"

#include <cstdio>

#include "runtime/rootwork/ROIData.h"
#include "script/ToolResults.h"
#include "tools/inspection/ActiveImageSource.h"
#include "vision/ImageProcessing/ColorStatistics.h"

namespace lmsx {

std::unique_ptr<AreaROI> relocateRegion(const AreaROI& base, const PointTransform& transform)
{
    ActiveImageSource* source = ActiveImageSource::current();
    int32_t width = 0;
    int32_t height = 0;
    if (source == nullptr || !source->getCurrentFov(width, height)) {
        return nullptr;
    }
    // The clone takes the move, so the base stays put and the shifts of repeated runs do not add
    // up. The fit is tested after the move, because a region inside the view can leave it with the
    // transform.
    std::unique_ptr<AreaROI> moved(base.clone());
    moved->applyTransform(transform);
    if (!moved->fitsWithinFOV(0, width - 1, 0, height - 1)) {
        return nullptr;
    }
    return moved;
}

AvgGrayTool::AvgGrayTool(const char* name) : BaseTool(name) {}

AvgGrayTool::~AvgGrayTool()
{
    // The region is a raw pointer that passed to the tool in initialize; the base region and the
    // annotation free themselves.
    delete m_params.region;
}

bool AvgGrayTool::initialize(TY_AVGGRAY_TOOL_PARAMS& params)
{
    reset_results();
    // Handing in the same pointer again must not free the region about to be used. A different one
    // replaces the old region, which has to be deleted before m_params is overwritten and its
    // pointer lost.
    if (m_params.region != params.region) {
        delete m_params.region;
    }
    m_params = params;
    m_initialized = false;
    // An empty segment list is let through as well as a good one; any other code refuses the tool.
    if (m_params.region != nullptr && m_params.region->m_error_code != ROIData::SEGMENTS_OK &&
        m_params.region->m_error_code != ROIData::SEGMENTS_EMPTY) {
        std::printf(
            "AvgGrayTool::Initialize() ERROR - Unknown error in ROI segments, tool not "
            "initialized \n");
        m_results.average = -1;
        m_results.status = AVGGRAY_ROI_ERROR;
        return false;
    }
    // The base is built anew at each initialisation, and reset frees the previous one.
    m_baseRegion.reset(m_params.region ? constructAreaROI(*m_params.region) : nullptr);
    if (m_baseRegion == nullptr) {
        // Without a region there is nothing to measure.
        m_results.average = -1;
        m_results.status = AVGGRAY_ROI_ERROR;
        return false;
    }
    m_initialized = true;
    return true;
}

bool AvgGrayTool::execute(TY_TRANS_ROT_DATA* transRot)
{
    const PointTransform transform = MakePointTransform(transRot ? *transRot : IDENTITY_TRANS_ROT);
    StartTiming();
    executeCore(transform);
    // Stored after the run, because executeCore puts the previous time back into the results it
    // clears.
    m_results.executionTime = ComputeExecutionTime();
    return m_results.success != 0;
}

bool AvgGrayTool::executeCore(const PointTransform& transform)
{
    // Replaces the status left by a failed initialize, so after a run the caller sees
    // AVGGRAY_NOT_INITIALIZED rather than AVGGRAY_ROI_ERROR.
    if (!m_initialized) {
        m_results.status = AVGGRAY_NOT_INITIALIZED;
        m_results.success = 0;
        return false;
    }
    const int32_t time = m_results.executionTime;
    reset_results();
    m_results.executionTime = time;
    m_results.success = 1;
    std::unique_ptr<AreaROI> moved = relocateRegion(*m_baseRegion, transform);
    ActiveImageSource* source = ActiveImageSource::current();
    const Image<unsigned char>* gray = source ? source->getGrayImage() : nullptr;
    // A missing source or grey image shares the status of a region that left the view.
    if (moved == nullptr || gray == nullptr) {
        m_results.average = -1;
        m_results.stdDev = 0.0f;
        m_results.status = AVGGRAY_ROI_OUT_OF_FOV;
        m_results.success = 0;
        return false;
    }
    ColorStatisticsParameters parameters;
    parameters.minIntensity = static_cast<uint8_t>(m_params.lowReject);
    parameters.maxIntensity = static_cast<uint8_t>(m_params.highReject);
    ColorStatistics statistics;
    const int outcome = computeColorStatistics(*gray, *moved, parameters, statistics);
    if (m_params.annotate != 0) {
        m_annotation = std::make_unique<AverageGrayToolAnnotation>(statistics);
    }
    switch (outcome) {
    case COLOR_STATISTICS_OK:
        // Rounded to the nearest level: 99.5 becomes 100.
        m_results.average = static_cast<int32_t>(statistics.intensity.average + 0.5f);
        m_results.stdDev = statistics.intensity.standardDeviation;
        break;
    case COLOR_STATISTICS_NO_SEGMENTS:
    case COLOR_STATISTICS_NO_PIXELS:
        // The run still counts as successful, so GetResult can deliver this status and the average
        // of -1. The code is stored as it comes and must agree with AvgGrayStatus.
        m_results.status = outcome;
        m_results.average = -1;
        m_results.stdDev = 0.0f;
        break;
    default:
        std::printf("AvgGrayTool: Unknown error (code %d) returned by computeColorStatistics\n",
                    outcome);
        break;
    }
    return m_results.success != 0;
}

void AvgGrayTool::printParams(const PointTransform& transform) const
{
    std::printf("AvgGrayTool params: low reject %d, high reject %d, annotate %d\n",
                static_cast<int>(m_params.lowReject), static_cast<int>(m_params.highReject),
                static_cast<int>(m_params.annotate));
    transform.printSummary();
}

void AvgGrayTool::printResults() const
{
    std::printf("AvgGrayTool results: success %d, status %d, time %d, average %d, std dev %f\n",
                static_cast<int>(m_results.success), static_cast<int>(m_results.status),
                static_cast<int>(m_results.executionTime), static_cast<int>(m_results.average),
                static_cast<double>(m_results.stdDev));
}

bool AvgGrayTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    if (id == TR_RESULT_SUCCESS) {
        value = m_results.success;
        return true;
    }
    // Only the success flag can be read after a failed run; the status needs get_results_ptr then.
    if (m_results.success == 0) {
        return false;
    }
    if (id == TR_RESULT_AVERAGE) {
        value = m_results.average;
        return true;
    }
    if (id == TR_RESULT_STATUS_AVGGRAY) {
        value = m_results.status;
        return true;
    }
    printInvalidResult("ERROR AvgGrayTool::GetResult() - Invalid int result id: %d (%s) \n",
                       TT_AVGGRAY, id);
    return false;
}

bool AvgGrayTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int, bool)
{
    if (m_results.success == 0) {
        return false;
    }
    if (id == TR_RESULT_EXECUTION_TIME) {
        // Converts 100 us units to milliseconds: 25 is delivered as 2.5.
        value = static_cast<float>(m_results.executionTime / 10.0);
        return true;
    }
    if (id == TR_RESULT_STD_DEV) {
        value = m_results.stdDev;
        return true;
    }
    printInvalidResult("ERROR AvgGrayTool::GetResult() - Invalid float result id: %d (%s)\n",
                       TT_AVGGRAY, id);
    return false;
}

bool AvgGrayTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT&, int, bool)
{
    // There is no point result, so a successful run reports the id as invalid and a failed one
    // returns false without a line.
    if (m_results.success != 0) {
        printInvalidResult("ERROR AvgGrayTool::GetResult() - Invalid POINT result id: %d (%s) \n",
                           TT_AVGGRAY, id);
    }
    return false;
}

}  // namespace lmsx
