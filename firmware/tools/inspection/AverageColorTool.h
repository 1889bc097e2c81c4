#pragma once
// The colour of an area region of the acquired colour image: rounded
// average and standard deviation of red, green, blue, hue, saturation and
// intensity, as the colour space chooses, counting only pixels whose grey
// level lies between two reject levels. The region follows a locating tool.
#include <cstdint>
#include <memory>

#include "messaging/AverageColorToolAnnotation.h"
#include "tools/inspection/BaseTool.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

enum AverageColorSpace : int32_t {
    AVGCOLOR_SPACE_GRAY = 0,  // intensity alone
    AVGCOLOR_SPACE_HSI = 1,
    AVGCOLOR_SPACE_RGBI = 2,
};

enum AverageColorStatus : int32_t {
    AVGCOLOR_OK = 0,
    AVGCOLOR_NOT_INITIALIZED = 1,
    AVGCOLOR_ROI_OUT_OF_FOV = 2,
    AVGCOLOR_ROI_EMPTY = 4,
    AVGCOLOR_NO_PIXELS = 5,
};

struct AverageColorToolParams {
    AreaROI* region = nullptr;  // owned by the tool
    int32_t colorSpace = AVGCOLOR_SPACE_HSI;
    uint8_t lowerReject = 0;
    uint8_t upperReject = 255;
    int32_t annotate = 0;
};

struct ChannelResult {
    int32_t average = 0;  // -1 undefined
    float stdDev = 0.0f;
};

struct AverageColorToolResults {
    int32_t success = 0;
    int32_t status = AVGCOLOR_OK;
    float executionTime = 0.0f;  // ms
    ChannelResult red, green, blue, hue, saturation, intensity;
};

// Minimum and maximum execution time, milliseconds.
using AverageColorToolStats = TY_TOOL_STATS;

class AverageColorTool : public BaseTool {
public:
    explicit AverageColorTool(const char* name);
    ~AverageColorTool() override;

    bool Initialize();
    bool Execute(TY_TRANS_ROT_DATA* transRot);
    void ResetResults();
    void SetUndefinedResults();
    void UpdateStats();
    void PrintParams(const TY_TRANS_ROT_DATA& transRot) const;
    void PrintResults() const;

    AverageColorToolParams* GetParamsPtr() { return &m_params; }
    const AverageColorToolResults* GetResultsPtr() const { return &m_results; }
    const TY_TOOL_STATS* GetStatsPtr() const { return &m_stats; }
    void SetSuccessFlag(bool success) { m_results.success = success ? 1 : 0; }
    bool GetSuccessFlag() const { return m_results.success != 0; }
    float GetExecTime() const { return m_results.executionTime; }
    float GetExecTimeMin() const { return static_cast<float>(m_stats.exec_time_min); }
    float GetExecTimeMax() const { return static_cast<float>(m_stats.exec_time_max); }
    const AverageColorToolAnnotation* getAnnotation() const { return m_annotation.get(); }

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;

private:
    void measure(const PointTransform& transform);
    ChannelResult* channel(TY_COMM_TOOL_TOOL_DATA_ID id);

    AverageColorToolParams m_params;
    AverageColorToolResults m_results;
    TY_TOOL_STATS m_stats;
    std::unique_ptr<AverageColorToolAnnotation> m_annotation;
    bool m_initialized = false;
    bool m_statsValid = false;
};

}  // namespace lmsx
