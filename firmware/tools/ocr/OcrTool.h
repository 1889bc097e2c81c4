#pragma once
// OcrTool: reads one line of printed characters inside a rotatable rectangle
// of the acquired grey image with a trained font stored in the inspection,
// and optionally verifies it (OCV) against an expected string, restricting
// every position to the expected character. A position verifies only when
// no other trained character matches the print better; otherwise the read
// string shows that character, while the position's score stays that of
// the expected one.
//
// Initialize configures the engine, loads the font block, prepares the
// sampling grid (in the FPGA line engine when the facade has its assists,
// else in software) and fields the expected string. Execute moves the
// rectangle by the locating tool's transform, samples it into an upright
// image from the tool image pool, reads it under the time limit and fills
// the results; it returns the results' success flag, which a time-out, an
// unusable region or a failed sampling clear.
//
// Status words (component TT_OCR, generic/specific): 6/0 executed, 6/1 an
// expected character has no trained record, 7/0 not initialised, 1/0 region
// out of the field of view, 2/0 time-out, 3/0 sampling failed or no image,
// 3/2 the expected string could not be fielded.
#include <cstdint>
#include <memory>

#include "tools/inspection/BaseTool.h"
#include "tools/ocr/OcrToolDefs.h"
#include "tools/ocr/VessaOcr.h"
#include "vision/ImageProcessing/ROI/ROISegment.h"

namespace lmsx {

class CamHal;
class OcrTool;
class ROIData;

// The engine as the tool runs it: its time check is the tool's limit.
class OcrReader final : public VessaOcr {
public:
    explicit OcrReader(OcrTool* tool) : m_tool(tool) {}
    // 1 while time remains, 0 once the tool's limit is reached.
    int CheckTime() override;

private:
    OcrTool* m_tool;
};

class OcrTool : public BaseTool {
public:
    // Binds the camera facade (its assists decide the sampling path) and
    // makes a region over the current field of view.
    explicit OcrTool(const char* name);
    ~OcrTool() override;

    // 1 when the tool is ready to run, 0 with a console line otherwise.
    int Initialize();
    // One read; transRot may be null for no movement. Returns success.
    int Execute(const TY_TRANS_ROT_DATA* transRot);
    void UpdateStats();
    // Loads the font block of inspection inspectionNumber into the engine; 1 on success.
    int LoadFontLibrary();
    // Fields the expected string ocvString into the engine (the argument is
    // not read); returns whether every position was fielded.
    int ResetFieldString(const char* ignored);
    // 1 while time remains, 0 once the read's time limit has run out.
    int HasTimedOut();
    void reload_FPGA() override;

    int GetScore(int index);
    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, char*& value, int index) override;
    bool GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size) override;

    // The expected string from the remote command channel, the fieldbus and
    // back; texts from outside are bounded here.
    using BaseTool::SetParam;
    bool SetParam(const char* word, const char* value, int index) override;
    using BaseTool::GetParam;
    bool GetParam(const char* word, int index, char*& value) override;
    bool IsEthernetUpdatable(int& region, bool& masked) override;
    bool UpdateEthernetConstant(const char* text, const char* mask, bool maskGiven, int count,
                                int value) override;

    ROIData* GetRoiDataPtr() { return m_region.get(); }
    OcrParams* GetParamsPtr() { return m_params.get(); }
    OcrResults* GetResultsPtr() { return m_results.get(); }
    OcrStatistics* GetStatsPtr() { return m_stats.get(); }
    // Null before Initialize.
    VessaOcr* GetReader() { return m_reader.get(); }
    void SetSuccessFlag(bool success) { m_results->success = success ? 1 : 0; }
    int GetSuccessFlag() const { return m_results->success; }
    float GetExecTime() const { return m_results->executionTime; }
    float GetExecTimeMin() const { return static_cast<float>(m_stats->exec_time_min); }
    float GetExecTimeMax() const { return static_cast<float>(m_stats->exec_time_max); }
    const char* GetResultString() const { return m_results->ocrString; }
    int GetResultStringLength() const { return m_results->stringLength; }
    int GetResultOcvSuccess() const { return m_results->ocvSuccess; }
    const char* GetResultOcvString() const { return m_results->ocvExpectedString; }
    void SetInspNum(int number) { m_inspectionNumber = number; }
    bool IsInitialized() const { return m_initialised; }
    bool UsesHwAssist() const { return m_hwAssist; }
    // The results as the start of a run leaves them.
    void ResetResults();
    void PrintParams() {}
    void PrintResults() {}

    // Bytes of the pool buffer of a sampled image of width x height.
    static uint32_t sampleBufferSize(int32_t width, int32_t height);

private:
    void configureEngine();
    bool regionCorners(int32_t& ulx, int32_t& uly, int32_t& lrx, int32_t& lry) const;
    // The region as a rectangle: corners as floats, rotation in radians.
    RectangularROI regionRectangle() const;
    bool loadHwGrid();
    bool currentFov(int32_t& width, int32_t& height) const;
    // Sets untrainedCharacter when a character of the expected string has
    // no trained record.
    void checkFont();
    void setStatus(StatRepGenCodeType generic, unsigned char specific);
    // The rest of Execute, with the moved region and the pool buffer of
    // width x height pixels: sample, read, collect, verify. Returns success.
    int sampleAndRead(const RectangularROI& region, const PointTransform& transform, unsigned char* pixels,
                      int32_t width, int32_t height);
    // Looks at every position that the expected string fields again over
    // the whole font: where another trained character matches it better
    // than the expected one, ocrString shows that character instead.
    // Returns whether any position was misread; false also when the time
    // limit ran out on the way (timedOut is then set).
    bool showMisreads(const unsigned char* pixels);
    // Copies a new expected string and fields it.
    void takeExpectedString(const char* text);

    struct Stopwatch {
        bool running = false;
        uint64_t start = 0;
        uint64_t stop = 0;
    };

    bool m_initialised = false;
    std::unique_ptr<ROIData> m_region;
    std::unique_ptr<OcrParams> m_params;
    std::unique_ptr<OcrResults> m_results;
    std::unique_ptr<OcrStatistics> m_stats;
    bool m_statsValid = false;
    std::unique_ptr<OcrReader> m_reader;
    Stopwatch m_timer;
    int m_inspectionNumber = 1;
    bool m_fielded = false;
    void* m_sampleBuffer = nullptr;
    BoundingBox m_gridBox;
    uint32_t m_hwGridAddress = 0;
    int m_hwGridWords = 0;
    bool m_uprightRows = true;
    bool m_mirroredColumns = false;
    CamHal* m_hal = nullptr;
    bool m_hwAssist = false;
    bool m_timedOut = false;
};

}  // namespace lmsx
