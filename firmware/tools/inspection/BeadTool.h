#pragma once
// Inspects a bead along a path drawn as a polyline. The path becomes a band
// of sample paths (a ConnectedLineROI) whose sample coordinates are loaded
// once into the engine's line-tool memory; each execution has the engine
// sample the current image along them, masks and rejects samples, chooses
// a threshold (fixed, or adaptive by the intermeans iteration), and has the
// vision core measure the bead's width along its length. Results: minimum,
// maximum and average width, the good, narrow and wide stretches, spine
// points and an annotation kept in the annotation pool. Runs in its
// caller's task and takes no lock of its own.
#include <cstdint>
#include <memory>
#include <vector>

#include "messaging/BeadToolAnnotation.h"
#include "script/ScriptRecords.h"
#include "script/StatusReport.h"
#include "tools/inspection/BaseTool.h"
#include "vision/ImageProcessing/BeadAnalysis.h"
#include "vision/ImageProcessing/BlobAnalysis/Blob.h"
#include "vision/ImageProcessing/Histogram.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vision/ImageProcessing/ROI/ConnectedLineROI.h"

namespace lmsx {

class CamHal;

enum BeadColor : int32_t { BEAD_DARK_ON_LIGHT = 0, BEAD_LIGHT_ON_DARK = 1 };
enum BeadThresholdType : int32_t { BEAD_THRESHOLD_ABSOLUTE = 0, BEAD_THRESHOLD_ADAPTIVE = 1 };

enum BeadToolStatus : int32_t {
    BEAD_STATUS_OK = 0,
    BEAD_STATUS_NOT_INITIALIZED = 1,
    BEAD_STATUS_INVALID_REGION = 2,
    BEAD_STATUS_OUT_OF_FOV = 3,
    BEAD_STATUS_ASSIST_FAILED = 4,
    BEAD_STATUS_INSPECTION_FAILED = 5,
    BEAD_STATUS_NO_BUFFER = 6,
};

struct BeadToolParams {
    std::vector<Point> pathPoints;
    float regionWidth = 0.0f;  // pixels across the path
    float sampleRate = 0.0f;   // pixels between sample paths along it
    std::vector<AreaROI*> masks;  // the tool frees the list, not the masks
    int32_t beadColor = BEAD_DARK_ON_LIGHT;
    float minWidthAllowed = 0.0f;
    float maxWidthAllowed = 0.0f;
    int32_t thresholdType = BEAD_THRESHOLD_ABSOLUTE;
    uint8_t absoluteThreshold = 0;
    uint8_t adaptiveLow = 0;
    uint8_t adaptiveHigh = 255;
    uint8_t rejectLevel = 255;  // light bead: brighter samples are rejected
    int32_t generateAnnotation = 0;
    int32_t runtimeInit = 1;  // build the path region anew at each execution
    int32_t ignoreEdgeObjects = 0;
};

// The stretches of one kind: the shortest and longest by index (-1 when
// none) and as copies; ties keep the earlier stretch.
struct BeadRegionGroup {
    int32_t count = 0;
    float totalLength = 0.0f;
    int32_t shortestIndex = -1;
    int32_t longestIndex = -1;
    std::vector<BeadRegion> regions;
    BeadRegion shortest;
    BeadRegion longest;

    void add(const BeadRegion& region);
};

struct BeadToolResults {
    BeadToolResults() { reset(); }
    // Everything cleared (the annotation buffer released), report (21, 6, 0).
    void reset();
    // Releases a held annotation buffer and clears its fields.
    void reset_annotations();

    int32_t success = 0;
    int32_t status = BEAD_STATUS_OK;
    float executionTime = 0.0f;  // milliseconds
    float minWidthFound = 0.0f;
    float maxWidthFound = 0.0f;
    float averageWidthFound = 0.0f;
    uint8_t thresholdUsed = 0;
    BeadRegionGroup good;
    BeadRegionGroup narrow;
    BeadRegionGroup wide;
    std::vector<Point> spinePoints;
    char* annotationBuffer = nullptr;
    int32_t annotationOwned = 0;
    uint32_t annotationSize = 0;
    TY_TRANS_ROT_DATA transform;
    StatusReport statusReport;
};

// Minimum and maximum execution time, milliseconds.
using BeadToolStats = TY_TOOL_STATS;

class BeadTool : public BaseTool {
public:
    explicit BeadTool(const char* name);
    ~BeadTool() override;

    // Builds the path region, loads the engine's table, finds the masks'
    // streaks and validates the parameters; returns the initialised flag.
    bool Initialize();
    // Builds the path region (and, with load, the engine table).
    bool InitializeROI(bool load);
    void reload_FPGA() override;
    using BaseTool::SetParam;
    bool SetParam(const char* word, const bool& value, int index) override;

    // One inspection; the record's transform moves the path. Returns success.
    bool Execute(TY_TRANS_ROT_DATA* transRot);
    void ExecuteCore(TY_TRANS_ROT_DATA* transRot);
    void populateResults(const BeadProfile& profile, BeadToolResults& results);
    void ResetResults();
    void ResetAnnotations();
    void UpdateStats();

    BeadToolParams* GetParamsPtr() { return &m_params; }
    BeadToolResults* GetResultsPtr() { return &m_results; }
    BeadToolStats* GetStatsPtr() { return &m_stats; }
    void SetSuccessFlag(bool success) { m_results.success = success ? 1 : 0; }
    bool GetSuccessFlag() const { return m_results.success != 0; }
    float GetExecTime() const { return m_results.executionTime; }
    double GetExecTimeMin() const { return m_stats.exec_time_min; }
    double GetExecTimeMax() const { return m_stats.exec_time_max; }
    const BeadToolAnnotation* getAnnotation() const { return m_annotation.get(); }
    bool isInitialized() const { return m_initialized; }
    const std::vector<Streak>& getStreaks() const { return m_streaks; }
    const ConnectedLineROI* getRegion() const { return m_region.get(); }
    uint32_t getAssistHandle() const { return m_assistHandle; }

    void PrintParams(const TY_TRANS_ROT_DATA& transRot) const;
    void PrintResults() const;

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    bool GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size) override;
    int GetMeasureArray(std::vector<FloatCartesianPoint>& points, TY_TRANS_ROT_DATA*& transRot) override;

private:
    void failSetup(int32_t status, StatRepGenCodeType generic, unsigned char specific);
    bool findMaskStreaks();
    bool validateParameters();
    // The field of view from the imager; false without one.
    bool fieldOfView(int32_t& width, int32_t& height) const;

    BeadToolParams m_params;
    BeadToolResults m_results;
    BeadToolStats m_stats;
    bool m_statsValid = false;
    bool m_initialized = false;
    CamHal* m_hal = nullptr;
    std::unique_ptr<ConnectedLineROI> m_region;
    std::vector<Streak> m_streaks;
    Histogram<uint32_t> m_histogram;
    std::unique_ptr<BeadToolAnnotation> m_annotation;
    bool m_annotationValid = false;
    uint32_t m_assistHandle = 0;
    uint32_t m_tableWords = 0;
};

}  // namespace lmsx
