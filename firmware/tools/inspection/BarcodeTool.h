#pragma once
// Reads DataMatrix (printed and dot-peened), PDF417, linear and postal
// symbols inside an axis-aligned search rectangle of the current grey image
// through the barcode decoder kit: one symbology family at a time in a
// search order, within a time budget, into one record per symbol in reading
// order. The decoders, their reference counts and the DataMatrix lists are
// shared by every barcode tool: tools run one at a time.
#include <cstdint>
#include <memory>
#include <vector>

#include "barcode/BarcodeKit.h"
#include "script/StatusReport.h"
#include "storage/TrackingTimer.h"
#include "tools/inspection/BarcodeResultsSource.h"
#include "tools/inspection/BarcodeToolRecords.h"
#include "tools/inspection/BaseTool.h"
#include "tools/inspection/L_Types_LX8.h"
#include "tools/inspection/PDF417_Types_LX8.h"

namespace lmsx {

struct TY_BARCODE_TOOL_PARAMS {
    int32_t left = 0;  // search rectangle, bounds included
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    TY_TRANS_ROT_DATA relocation;  // carried, not read
    int32_t barcodeColour = 0;        // 0 either, 1 black on white, 2 white on black
    int32_t barcodeView = 0;          // 0 either, 1 normal, 2 mirrored
    int32_t pharmacodeDirection = 0;  // 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to top
    int32_t numberToFind = 1;
    int32_t decoderMode = 0;  // 0 fast, 1 robust
    int32_t reserved[2] = {};
    int32_t typeCount = 0;
    std::vector<TY_BARCODE_TYPE> types;
    int32_t remoteTeachable = 0;
    int32_t timeout = 0;  // milliseconds
    int32_t checksumVerify = 0;
    int32_t quietZoneVerify = 0;  // checked only when exactly 1
    int32_t mainQuietZoneSize = 0;
    int32_t quietZoneSize = 0;
    int32_t gradesEnable = 0;
};

struct BcrResults {
    bool success = false;
    int32_t execution_time = 0;  // 100 us units
    uint32_t numberFound = 0;
    std::vector<std::unique_ptr<BarcodeToolRecord>> symbols;  // reading order
    TY_TRANS_ROT_DATA* relocation = nullptr;                 // always null
    bool max_time_exceeded = false;
    StatusReport status;
};

// Minimum and maximum, since the statistics were reset, of the execution
// time (100 us units) and of the number of symbols found.
struct TY_BARCODE_TOOL_STATS {
    double exec_time_min = 0.0;
    double exec_time_max = 0.0;
    double symbols_found_min = 0.0;
    double symbols_found_max = 0.0;
};

// The linear quality block in its word order (the linear record's block).
struct TY_BARCODE_LINEAR_QUALITY_STRUCT {
    float words[BarcodeToolLinearData::WORDS] = {};
};

class BarcodeTool : public BaseTool, public BarcodeResultsSource {
public:
    explicit BarcodeTool(const char* name);
    ~BarcodeTool() override;

    // Takes the parameters, builds the search selection, connects the
    // decoders it needs and builds their options; false when the search
    // rectangle leaves the field of view or a decoder does not connect.
    bool initialize(const TY_BARCODE_TOOL_PARAMS& params);
    bool barcode_tool_set(const TY_BARCODE_TOOL_PARAMS& params);
    bool barcode_tool_update(TY_TRANS_ROT_DATA*, const TY_BARCODE_TOOL_PARAMS&) { return true; }
    // One read at the rectangle moved by the record; the results' success.
    bool execute(TY_TRANS_ROT_DATA* transRot);
    void reset_results();

    BcrResults* get_results_ptr() { return &m_results; }
    BcrResults* GetResultClassPtr() { return &m_results; }
    void set_success_flag(bool success) { m_results.success = success; }
    void set_execution_time(long time) { m_results.execution_time = static_cast<int32_t>(time); }
    bool is_initialized() const { return m_initialized; }
    const TY_BARCODE_TOOL_PARAMS& params() const { return m_params; }

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    bool GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size) override;
    int GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot,
                           bool flag) override;
    // Clamps x to 0..W and y to 0..H of the current field of view.
    void testForFOVLimit(float* x, float* y) const;
    // The linear quality block of a symbol: set 1 (A) or 2 (B) from the
    // symbol, set 0 not measured; with the postal flag decodability and its
    // grade are not measured. 1 on success.
    int get_decoder_linear_quality(TY_BARCODE_LINEAR_QUALITY_STRUCT& quality, bool postal, int set,
                                   const TL_Info* symbol = nullptr);

    // The string tool's view: the symbols read, in reading order.
    int GetNumberOfSymbols() const override;
    const BarcodeToolData* GetSymbol(int i) const override;

    // The search order the next run takes (15 entries, 0 after the last).
    std::vector<TY_BARCODE_TYPE> buildSearchOrder() const;
    // Decoder references held across all tools: DataMatrix, linear, PDF417.
    static int decoderReferences(int decoder);

private:
    enum Decoder { DM = 0, LINEAR = 1, PDF = 2 };
    struct RunBuffers;

    void buildSelection();
    bool connectDecoders();
    void buildOptions();
    // The search rectangle moved by t and clipped to the field of view and to
    // the run's image; false when nothing of it remains.
    bool translateRectangle(const TY_TRANS_ROT_DATA& t, int32_t imageWidth, int32_t imageHeight);
    bool copyImage(unsigned char* buffer, unsigned char** rows, int32_t timeLeft, bool& timedOut);
    int32_t timeLeft() const;
    void applyTimeLimit(int32_t& word, int32_t left);
    void runDataMatrixPass(RunBuffers& buffers, bool dotPeened);
    void runLinearPass(RunBuffers& buffers, int32_t symbology);
    void runPdf417Pass(RunBuffers& buffers);

    // Results (BarcodeToolResults.cpp).
    int addDataMatrixSymbols();
    int addPdf417Symbols();
    int addLinearSymbols();
    bool confirmedLinear(const TL_Info& symbol);
    void insertInOrder(std::unique_ptr<BarcodeToolRecord> record);
    void mergeDataMatrix();
    void makeBestGuesses();
    void bestGuessDataMatrix();
    void bestGuessLinear();
    void bestGuessPdf417();
    void bestGuessFor(TY_BARCODE_TYPE entry);
    void setCorners(BarcodeToolRecord& record, const float yx[4][2]) const;
    void defaultCorners(BarcodeToolRecord& record, uint32_t y) const;
    bool indexFails(TY_COMM_TOOL_TOOL_DATA_ID id, int index, const char* negativeFormat) const;

    TY_BARCODE_TOOL_PARAMS m_params;
    BcrResults m_results;
    bool m_initialized = false;
    uint32_t m_fovWidth = 0;
    uint32_t m_fovHeight = 0;
    float m_halfWidth = 0.0f;
    float m_halfHeight = 0.0f;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_use[3] = {};
    bool m_anySelected = false;
    bool m_holds[3] = {};  // this tool's one reference per decoder
    TDM_OptMode m_dmBlock;
    TL_OptMode m_linearBlock;
    TPDF417_OptMode m_pdfBlock;
    std::unique_ptr<TDM_Options> m_dmOptions;
    std::unique_ptr<TL_Options_LX8> m_linearOptions;
    std::unique_ptr<TPDF417_Options_LX8> m_pdfOptions;
    TDM_ImageInfo m_dmInfo;
    TL_ImageInfo m_linearInfo;
    TPDF417_ImageInfo m_pdfInfo;
    TY_BARCODE_TYPE m_lastFound = BARCODE_END_OF_LIST;
    bool m_timeExceeded = false;
    bool m_ran[3] = {};
    bool m_guessDone[3] = {};
    TrackingTimer m_stopwatch;

    // DataMatrix reads of the current run, kept apart until the merge. Each
    // tool keeps its own: tools run on more than one task at once.
    std::vector<std::unique_ptr<BarcodeToolRecord>> m_dataMatrixReads;
    std::vector<std::unique_ptr<BarcodeToolRecord>> m_dotPeenedReads;

    static int s_references[3];
};

}  // namespace lmsx
