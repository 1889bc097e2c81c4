#pragma once
// Whether the colour inside an area region matches a taught reference: a
// reference colour model is learnt at initialisation (from the reference
// image stored with the inspection, or from the current image), a run model
// at each execution in the moved region, and the two are compared. Gives a
// match percentage, a brightness checked against a band around the
// reference brightness, a MATCH / NO_MATCH verdict and status bits.
#include <cstdint>
#include <memory>

#include "messaging/ColorMatchToolAnnotation.h"
#include "tools/inspection/BaseTool.h"
#include "vision/ImageProcessing/ColorMatch.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

class ROIData;

// Status bits of the colour match tool.
enum ColorMatchStatus : int32_t {
    CM_STATUS_OK = 0,
    CM_STATUS_ROI_OUT_OF_BOUNDS = 0x02,
    CM_STATUS_ROI_EMPTY = 0x04,
    CM_STATUS_NOT_INITIALIZED = 0x08,
    CM_STATUS_INVALID_INPUTS = 0x10,
    CM_STATUS_HAL_NOT_READY = 0x20,
    CM_STATUS_CHANNEL_SATURATED = 0x40,
    CM_STATUS_MULTIPLE_COLORS = 0x80,
};

struct ColorMatchToolParams {
    ROIData* region = nullptr;  // owned by the tool
    TY_TRANS_ROT_DATA transRot;
    int32_t matchPercentThreshold = 90;
    int32_t brightnessTolerance = 30;
    int32_t remoteTeachable = 0;
    int32_t referenceInspection = -1;  // negative: the image in memory is the reference
    char referenceBlockName[100] = "RefImage1.bmp";
    int32_t annotate = 0;
};

struct ColorMatchToolResults {
    int32_t success = 0;
    float executionTime = 0.0f;  // ms
    int32_t status = CM_STATUS_OK;
    int32_t testResult = 0;
    int32_t matchPercent = 0;
    int32_t brightness = 0;
    int32_t referenceBrightness = 0;
    int32_t brightnessLowerLimit = 0;
    int32_t brightnessUpperLimit = 0;
    int32_t referenceMajorityRed = 0;
    int32_t referenceMajorityGreen = 0;
    char resultText[80] = "NO_MATCH";
    int32_t brightnessCopy = 0;
};

class ColorMatchTool : public BaseTool {
public:
    // The container member whose presence says that the reference is the
    // image in memory.
    static constexpr const char* SRAM_REFERENCE_MARKER = "UseSramForRefImage";

    explicit ColorMatchTool(const char* name);
    ~ColorMatchTool() override;

    void Initialize();
    bool Execute(TY_TRANS_ROT_DATA* transRot);
    // Re-learns the reference model from the current image in the moved region.
    void RemoteTeach(TY_TRANS_ROT_DATA* transRot);
    void ResetResults();
    void SetResultString();
    bool ValidateInputs() const;
    // Whether the region's bounding corners, moved by the record (with its
    // own cosine and sine), stay on the field of view's pixels.
    bool check_roi(const TY_TRANS_ROT_DATA* transRot) const;
    // Loads the stored reference image into the current image. False when
    // the inspection names a reference that cannot be found or read (with
    // a console line); true when the image in memory is the reference.
    bool loadReferenceImage();
    void UpdateStats();
    void PrintInputs() const;
    void PrintResults() const;

    ColorMatchToolParams* GetParamsPtr() { return &m_params; }
    const ColorMatchToolResults* GetResultsPtr() const { return &m_results; }
    const TY_TOOL_STATS* GetStatsPtr() const { return &m_stats; }
    void SetSuccessFlag(bool success) { m_results.success = success ? 1 : 0; }
    bool GetSuccessFlag() const { return m_results.success != 0; }
    bool IsInitialized() const { return m_initialized; }
    float GetExecTime() const { return m_results.executionTime; }
    float GetExecTimeMin() const { return static_cast<float>(m_stats.exec_time_min); }
    float GetExecTimeMax() const { return static_cast<float>(m_stats.exec_time_max); }
    bool GetTestResult() const { return m_results.testResult != 0; }
    int GetMatchPercent() const { return m_results.matchPercent; }
    int GetMatchPercentThreshold() const { return m_params.matchPercentThreshold; }
    int GetBrightness() const { return m_results.brightness; }
    int GetBrightnessLowerLimit() const { return m_results.brightnessLowerLimit; }
    int GetBrightnessUpperLimit() const { return m_results.brightnessUpperLimit; }
    const ColorMatchToolAnnotation* getAnnotation() const { return m_annotation.get(); }

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;

    // Console text of a status word: one bit's text, "Unknown status" else.
    static const char* statusText(int32_t status);

private:
    bool enginesIdle() const;

    std::unique_ptr<AreaROI> m_baseRegion;
    ColorMatchToolParams m_params;
    ColorMatchToolResults m_results;
    TY_TOOL_STATS m_stats;
    ColorModel m_reference;
    ColorModel m_run;
    std::unique_ptr<ColorMatchToolAnnotation> m_annotation;
    bool m_initialized = false;
    float m_fovMaxX = 0.0f;  // the last column and row of the field of view
    float m_fovMaxY = 0.0f;
    bool m_statsValid = false;
};

}  // namespace lmsx
