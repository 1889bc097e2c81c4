#pragma once
// The records of the OCR/OCV tool: its settings, the result of one read and
// the execution-time statistics.
#include <cstdint>
#include <vector>

#include "script/ScriptRecords.h"
#include "script/StatusReport.h"
#include "tools/inspection/BaseTool.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx {

// Orientation of the sampled image.
enum OcrFlipMode : int32_t {
    OCR_FLIP_NONE = 0,
    OCR_FLIP_HORIZONTAL = 1,
    OCR_FLIP_VERTICAL = 2,
    OCR_FLIP_BOTH = 3,
};

// How the ink bounds are chosen (the adaptive-mode argument of SetAdapt).
enum OcrThresholding : int32_t {
    OCR_THRESHOLDING_FIXED = 0,
    OCR_THRESHOLDING_ADAPTIVE = 1,
    OCR_THRESHOLDING_UNIFORMLY_CHANGING = 2,
    OCR_THRESHOLDING_NONUNIFORMLY_CHANGING = 3,
};

// Specific codes of the tool's status words (component TT_OCR).
enum OcrSpecificStatus : unsigned char {
    OCR_STATUS_EXECUTED = 0,
    OCR_STATUS_UNTRAINED_CHARACTER = 1,
    OCR_STATUS_FIELDING_FAILED = 2,
};

// The settings, as the script binding fills them (defaults as constructed).
struct OcrParams {
    static constexpr int NAME_SIZE = 256;
    static constexpr int OCV_SIZE = 255;  // the expected string holds at most 254 characters

    char fontLibraryFilename[NAME_SIZE] = {};
    int32_t deslantAngle = 0;  // whole degrees
    int32_t flipMode = OCR_FLIP_NONE;
    int32_t printContrast = 1;  // 1: dark ink on a bright ground
    int32_t intercharacterSpacing = 1;
    int32_t minimumEdgeThickness = 1;
    int32_t maximumVerticalGap = 0;
    int32_t maximumHorizontalGap = 1;
    int32_t thresholding = OCR_THRESHOLDING_ADAPTIVE;
    int32_t numBlocks = 16;
    int32_t lowThresholdValue = 0;
    int32_t highThresholdValue = 110;
    int32_t thresholdMethod = 1;
    int32_t readAcceptance = 70;  // percent
    int32_t readAcceptanceLevel = 68;
    int32_t minBoxWidth = 0;
    int32_t maxBoxWidth = 999;  // negative: split wide characters
    int32_t minBoxHeight = 0;
    int32_t maxBoxHeight = 999;
    int32_t discardUndersized = 0;
    int32_t discardOversized = 0;
    int32_t trainingAcceptance = 90;
    int32_t timeLimit = 10000;  // milliseconds; 0: none
    char ocvString[OCV_SIZE] = {};
    uint8_t ocvRegion = 0;  // 0: user constant; 7..12: fieldbus string region 1..6
    int32_t ocvEnabled = 0;
};

// The result of the last run.
struct OcrResults {
    static constexpr int TEXT_SIZE = 256;
    // Written over the read characters past the expected string's length.
    static constexpr char SUBSTITUTION = 0x1A;

    OcrResults();

    // The text read equals reference at every position where mask holds '1'
    // (the whole text without a mask of the text's length).
    bool is_ascii_data_same(const char* reference, const char* mask) const;

    char ocrString[TEXT_SIZE] = {};
    int32_t stringLength = 0;
    std::vector<OcrCharData> charData;
    int32_t success = 0;
    float executionTime = 0.0f;  // milliseconds
    int32_t ocvConfigured = 0;
    int32_t ocvSuccess = 0;
    char ocvExpectedString[TEXT_SIZE] = {};
    StatusReport status;
    RectangularROI roi;  // the region as placed for the last run
    int32_t untrainedCharacter = 0;
};

// Minimum and maximum execution time, in milliseconds.
using OcrStatistics = TY_TOOL_STATS;

}  // namespace lmsx
