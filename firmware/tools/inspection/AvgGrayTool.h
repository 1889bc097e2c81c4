#pragma once
// Average grey level and its standard deviation inside an area region of
// the acquired grey image, counting only pixels between a low and a high
// reject level. The region follows a locating tool through the transform
// given at each execution.
#include <cstdint>
#include <memory>

#include "messaging/AverageGrayToolAnnotation.h"
#include "tools/inspection/BaseTool.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

class ROIData;

struct TY_AVGGRAY_TOOL_PARAMS {
    ROIData* region = nullptr;  // owned by the tool from initialize on
    int32_t lowReject = 0;
    int32_t highReject = 255;
    TY_TRANS_ROT_DATA transRot;  // the identity; the caller passes it to execute
    int32_t annotate = 0;
};

enum AvgGrayStatus : int32_t {
    AVGGRAY_OK = 0,
    AVGGRAY_NOT_INITIALIZED = 1,
    AVGGRAY_ROI_OUT_OF_FOV = 2,
    AVGGRAY_ROI_ERROR = 3,
    AVGGRAY_ROI_EMPTY = 4,
    AVGGRAY_NO_PIXELS = 5,
};

struct TY_AVGGRAY_TOOL_RESULTS {
    int32_t success = 0;
    int32_t status = AVGGRAY_OK;
    int32_t executionTime = 0;  // 100 us units
    int32_t average = 0;        // -1 undefined
    float stdDev = 0.0f;
};

// Minimum and maximum of the execution time (100 us units) and of the
// average grey level since the statistics were reset.
struct TY_AVGGRAY_TOOL_STATS {
    double exec_time_min = 0.0;
    double exec_time_max = 0.0;
    double average_min = 0.0;
    double average_max = 0.0;
};

class AvgGrayTool : public BaseTool {
public:
    explicit AvgGrayTool(const char* name);
    ~AvgGrayTool() override;

    // Takes the parameters (and the region) and builds the base region.
    bool initialize(TY_AVGGRAY_TOOL_PARAMS& params);
    // One measurement on the current image; the transform is never null.
    bool execute(TY_TRANS_ROT_DATA* transRot);
    bool executeCore(const PointTransform& transform);

    TY_AVGGRAY_TOOL_RESULTS* get_results_ptr() { return &m_results; }
    void set_success_flag(bool success) { m_results.success = success ? 1 : 0; }
    void set_execution_time(long time) { m_results.executionTime = static_cast<int32_t>(time); }
    void reset_results() { m_results = TY_AVGGRAY_TOOL_RESULTS{}; }
    bool is_initialized() const { return m_initialized; }
    const AverageGrayToolAnnotation* getAnnotation() const { return m_annotation.get(); }
    void printParams(const PointTransform& transform) const;
    void printResults() const;

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;

private:
    TY_AVGGRAY_TOOL_PARAMS m_params;
    TY_AVGGRAY_TOOL_RESULTS m_results;
    std::unique_ptr<AreaROI> m_baseRegion;
    std::unique_ptr<AverageGrayToolAnnotation> m_annotation;
    bool m_initialized = false;
};

// The region moved by the transform, when it fits the current field of
// view (columns 0..W-1, rows 0..H-1); null otherwise, or without an image
// source.
std::unique_ptr<AreaROI> relocateRegion(const AreaROI& base, const PointTransform& transform);

}  // namespace lmsx
