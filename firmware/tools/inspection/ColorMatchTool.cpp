/*
 * Learns a reference colour model of a region at initialisation, then on each run models the same
 * region, moved by the caller's record, and turns the comparison into a match percentage, a
 * brightness band check and a verdict. Initialize has to succeed before Execute gets past its
 * checks, because it builds the base region, the field of view limits and the reference model that
 * a run reads. Execute starts from cleared results and gathers status bits as it goes; the
 * GetResult overloads and the print methods then read that stored record. RemoteTeach replaces the
 * reference model between runs and leaves the results alone.
 */
#include "tools/inspection/ColorMatchTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hal/CpApex.h"
#include "runtime/rootwork/ROIData.h"
#include "storage/InspContainer.h"
#include "tools/inspection/ActiveImageSource.h"
#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vxworks/ioLib.h"

namespace lmsx {

ColorMatchTool::ColorMatchTool(const char* name) : BaseTool(name) { ResetResults(); }

// The tool deletes the region placed in its parameters, so whoever fills them hands over a heap
// object and must not free it or share it with another tool.
ColorMatchTool::~ColorMatchTool() { delete m_params.region; }

// Starting from a fresh record matters because Execute adds its status bits with OR: a bit left
// from the previous run would otherwise show up in the next one.
void ColorMatchTool::ResetResults()
{
    m_results = ColorMatchToolResults{};
    SetResultString();
}

void ColorMatchTool::SetResultString()
{
    std::snprintf(m_results.resultText, sizeof m_results.resultText, "%s",
                  m_results.testResult ? "MATCH" : "NO_MATCH");
}

bool ColorMatchTool::ValidateInputs() const
{
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is
    // above 100, while 0 and 100 both pass. The brightness tolerance below is checked the same way
    // against 255.
    if (static_cast<uint32_t>(m_params.matchPercentThreshold) > 100) {
        std::printf("ColorMatchTool::ValidateInputs() ERROR: match_percentage_threshold=%d\n",
                    static_cast<int>(m_params.matchPercentThreshold));
        return false;
    }
    if (static_cast<uint32_t>(m_params.brightnessTolerance) > 255) {
        std::printf("ColorMatchTool::ValidateInputs() ERROR: brightness_tolerance=%d\n",
                    static_cast<int>(m_params.brightnessTolerance));
        return false;
    }
    return true;
}

// Can be called again after the parameters change. The ready flag is dropped first and set last,
// so each early return leaves a tool that Execute refuses with CM_STATUS_NOT_INITIALIZED.
void ColorMatchTool::Initialize()
{
    ResetResults();
    m_initialized = false;
    // A null region gets past this test, but then yields no base region and is stopped by the
    // check further down.
    if (m_params.region != nullptr && m_params.region->m_error_code != ROIData::SEGMENTS_OK) {
        std::printf(
            "ColorMatchTool::Initialize() ERROR - ROI segment error, tool not initialized \n");
        return;
    }
    m_baseRegion.reset(m_params.region ? constructAreaROI(*m_params.region) : nullptr);
    ActiveImageSource* source = ActiveImageSource::current();
    int32_t width = 0;
    int32_t height = 0;
    if (m_baseRegion == nullptr || source == nullptr || !source->getCurrentFov(width, height)) {
        return;
    }
    // These are last valid pixel positions, not sizes: a 640 pixel wide image gives 639. check_roi
    // compares the moved corners with them.
    m_fovMaxX = static_cast<float>(width - 1);
    m_fovMaxY = static_cast<float>(height - 1);
    // This has to come before the image pointers are fetched, since a stored reference is written
    // into the current image and the models below are learnt from whatever is there.
    if (!loadReferenceImage()) {
        return;
    }
    const Image<RGBPixel>* rgb = source->getRGBImage();
    const Image<unsigned char>* gray = source->getGrayImage();
    if (rgb == nullptr || gray == nullptr) {
        std::printf(
            "ColorMatchTool::Initialize() ERROR - unable to get RGB Image from "
            "ActiveImageManager.\n");
        return;
    }
    // Both models start from the same image and the unmoved region. Execute reconfigures m_run on
    // every run that reaches the modelling step and leaves m_reference as it was taught.
    m_reference.configure(*rgb, *gray, *m_baseRegion, 0, 255);
    m_run.configure(*rgb, *gray, *m_baseRegion, 0, 255);
    m_initialized = true;
}

// Looks for the named block in the inspection's container, decodes it as a BMP and puts it in
// place of the current image. A true result therefore means that the current image is the one to
// learn from, whether it was just loaded or was already there.
bool ColorMatchTool::loadReferenceImage()
{
    if (m_params.referenceInspection < 0) {
        return true;
    }
    const int n = m_params.referenceInspection;
    struct stat st;
    // Only the working copy, the stored inspections and the single product
    // have containers.
    const bool named = n <= 999 || n == 10000;
    const char* path = named ? GetInspectionFileName(n) : nullptr;
    if (path == nullptr || ioStat(path, &st) != 0) {
        std::printf("ColorMatchTool::loadReferenceImage unable to find file RefImage\n");
        return false;
    }
    InspectionContainer container(path);
    const int32_t size = container.GetDataBlockSize(m_params.referenceBlockName);
    if (size < 0) {
        // The named block is absent here. The marker separates an inspection that deliberately
        // uses the image in memory from one whose reference has been lost.
        if (container.FindDataBlock(SRAM_REFERENCE_MARKER) >= 0) {
            return true;  // the image in memory is the reference
        }
        // Taking the live image instead would pass whatever the camera sees.
        std::printf("ColorMatchTool::loadReferenceImage unable to find file RefImage\n");
        return false;
    }
    std::vector<unsigned char> block(static_cast<size_t>(size));
    int32_t delivered = 0;
    BayerImage image(DEFAULT_BAYER_START_COLOR);
    ActiveImageSource* source = ActiveImageSource::current();
    // The conditions run in order and stop at the first failure, so the decoder sees just the
    // bytes actually delivered and the current image is replaced after a successful decode.
    // readImageFromBuffer reports success as 0, unlike the two calls around it.
    if (!container.ReadDataBlock(m_params.referenceBlockName, block.data(), size, &delivered) ||
        readImageFromBuffer(image, block.data(), static_cast<uint32_t>(delivered),
                            IMAGE_FILE_BMP) != 0 ||
        source == nullptr || !source->putImage(image.pixels, image.width, image.height)) {
        std::printf("ColorMatchTool::loadReferenceImage unable to read RefImage\n");
        return false;
    }
    return true;
}

bool ColorMatchTool::check_roi(const TY_TRANS_ROT_DATA* transRot) const
{
    if (m_params.region == nullptr || transRot == nullptr) {
        return false;
    }
    const ROIData::CARTESIAN_POINT_FLOAT* corners = m_params.region->get_bounding_points();
    for (int i = 0; i < 4; ++i) {
        // The translation is added before the rotation, so the shifted corner is what turns about
        // the origin. With origin (100, 100), corner (110, 100), translation (5, 0), cosine 0 and
        // sine 1, dx is 15 and dy is 0, and the corner lands on (100, 115).
        const float dx = static_cast<float>(static_cast<double>(corners[i].x) +
                                            transRot->translation_x - transRot->rotation_origin_x);
        const float dy = static_cast<float>(static_cast<double>(corners[i].y) +
                                            transRot->translation_y - transRot->rotation_origin_y);
        const float x = static_cast<float>(transRot->rotation_origin_x) +
                        dx * transRot->cos_of_rotation - dy * transRot->sin_of_rotation;
        const float y = static_cast<float>(transRot->rotation_origin_y) +
                        dy * transRot->cos_of_rotation + dx * transRot->sin_of_rotation;
        // The last column is W - 1: a corner on column W is off the image.
        if (x < 0.0f || x > m_fovMaxX || y < 0.0f || y > m_fovMaxY) {
            return false;
        }
    }
    return true;
}

bool ColorMatchTool::enginesIdle() const
{
    // Without an FPGA controller no engine can be busy.
    CpApex* apex = CpApex::m_instance_ptr;
    return apex == nullptr || apex->prepareForToolExecution("ColorMatchTool");
}

// Returns whether a measurement was made, not whether the colour matched: a completed run with the
// verdict NO_MATCH still returns true. The verdict is in testResult. A run refused by one of the
// checks keeps the cleared results plus one status bit, with an execution time of 0.
bool ColorMatchTool::Execute(TY_TRANS_ROT_DATA* transRot)
{
    ResetResults();
    // A null record means that the region has not moved, so the steps below can use the reference
    // without testing it.
    const TY_TRANS_ROT_DATA& record = transRot ? *transRot : IDENTITY_TRANS_ROT;
    if (!ValidateInputs()) {
        std::printf("ColorMatchTool::execute() ERROR : invalid inputs \n");
        m_results.status |= CM_STATUS_INVALID_INPUTS;
        return false;
    }
    // This check must precede the region check and the clone below, because the field of view
    // limits and m_baseRegion are set up by Initialize.
    if (!m_initialized) {
        std::printf("ColorMatchTool::execute() ERROR : not initialized \n");
        m_results.status |= CM_STATUS_NOT_INITIALIZED;
        return false;
    }
    if (!check_roi(&record)) {
        std::printf("ColorMatchTool::execute() ERROR : ROI runs out of FOV \n");
        m_results.status |= CM_STATUS_ROI_OUT_OF_BOUNDS;
        return false;
    }
    if (!enginesIdle()) {
        std::printf("ColorMatchTool::execute() ERROR : HAL is not in correct status \n");
        m_results.status |= CM_STATUS_HAL_NOT_READY;
        return false;
    }
    StartTiming();
    // The move is applied to a copy, so m_baseRegion stays at its taught position and the records
    // of successive runs do not add up.
    std::unique_ptr<AreaROI> moved(m_baseRegion->clone());
    moved->applyTransform(MakePointTransform(record));
    ActiveImageSource* source = ActiveImageSource::current();
    const Image<RGBPixel>* rgb = source ? source->getRGBImage() : nullptr;
    const Image<unsigned char>* gray = source ? source->getGrayImage() : nullptr;
    // A missing image is given the empty region outcome, so it ends in the same error branch and
    // sets CM_STATUS_ROI_EMPTY.
    const int32_t outcome = (rgb && gray) ? m_run.configure(*rgb, *gray, *moved, 0, 255)
                                          : static_cast<int32_t>(COLOR_MODEL_EMPTY_REGION);
    // Saturation and colour spread are warnings: they set their bits, and the comparison still
    // goes ahead unless the region is empty. Both can be set in the same run.
    if (outcome & COLOR_MODEL_SATURATED) {
        m_results.status |= CM_STATUS_CHANNEL_SATURATED;
    }
    if (outcome & COLOR_MODEL_SPREAD) {
        m_results.status |= CM_STATUS_MULTIPLE_COLORS;
    }
    if (outcome & COLOR_MODEL_EMPTY_REGION) {
        std::printf("ColorMatchTool::execute() ERROR : ROI is empty \n");
        m_results.status |= CM_STATUS_ROI_EMPTY;
    } else {
        float match = 0.0f;
        computeColorMatch(m_reference, m_run, match);
        // Rounds to a whole percent before the threshold test, so a match of 0.896 becomes 90 and
        // passes a threshold of 90.
        m_results.matchPercent =
            static_cast<int32_t>(std::round(static_cast<double>(match) * 100.0));
        m_results.success = 1;
        m_results.brightness = m_run.meanIntensity;
        m_results.brightnessCopy = m_run.meanIntensity;
        m_results.referenceBrightness = m_reference.meanIntensity;
        // The band is cut to 0..255. A reference brightness of 240 with a tolerance of 30 gives
        // 210..255, and a reference of 20 gives 0..50.
        m_results.brightnessLowerLimit =
            std::max(0, m_results.referenceBrightness - m_params.brightnessTolerance);
        m_results.brightnessUpperLimit =
            std::min(255, m_results.referenceBrightness + m_params.brightnessTolerance);
        // The percentage and the brightness must both pass, and all the limits are inclusive.
        m_results.testResult = m_results.matchPercent >= m_params.matchPercentThreshold &&
                               m_results.brightnessLowerLimit <= m_results.brightness &&
                               m_results.brightness <= m_results.brightnessUpperLimit;
        // The peak is taken from the reference model, so these two values change when the
        // reference is taught again, not with the image of the run.
        const Bin2D peak = m_reference.histograms[3].getMaxBin();
        m_results.referenceMajorityRed = static_cast<int32_t>(peak.column);
        m_results.referenceMajorityGreen = static_cast<int32_t>(peak.row);
        if (m_params.annotate != 0) {
            m_annotation = std::make_unique<ColorMatchToolAnnotation>(m_run);
        }
    }
    // The text was set to NO_MATCH by the reset, so it has to be written again once testResult is
    // known.
    SetResultString();
    // The count is in tenths of a millisecond: 125 is stored as 12.5 ms.
    m_results.executionTime = static_cast<float>(ComputeExecutionTime()) / 10.0f;
    return m_results.success != 0;
}

// A missing base region or image returns early and keeps the previous reference. The ready flag is
// not touched, so teaching does not stand in for Initialize. The new reference takes effect at the
// next Execute.
void ColorMatchTool::RemoteTeach(TY_TRANS_ROT_DATA* transRot)
{
    if (m_baseRegion == nullptr) {
        return;
    }
    std::unique_ptr<AreaROI> moved(m_baseRegion->clone());
    moved->applyTransform(MakePointTransform(transRot ? *transRot : IDENTITY_TRANS_ROT));
    ActiveImageSource* source = ActiveImageSource::current();
    const Image<RGBPixel>* rgb = source ? source->getRGBImage() : nullptr;
    const Image<unsigned char>* gray = source ? source->getGrayImage() : nullptr;
    if (rgb == nullptr || gray == nullptr) {
        std::printf(
            "ColorMatchTool::RemoteTeach() ERROR - unable to get RGB Image from "
            "ActiveImageManager.\n");
        return;
    }
    m_reference.configure(*rgb, *gray, *moved, 0, 255);
}

void ColorMatchTool::UpdateStats()
{
    updateExecutionStats(m_stats, m_statsValid, m_results.executionTime);
}

const char* ColorMatchTool::statusText(int32_t status)
{
    // The switch compares the whole word, so a status with both warning bits set, 0xC0, matches no
    // case and gives the default text.
    switch (status) {
    case CM_STATUS_ROI_OUT_OF_BOUNDS: return "ROI out of bounds";
    case CM_STATUS_ROI_EMPTY: return "ROI is empty";
    case CM_STATUS_NOT_INITIALIZED: return "Tool not initialized";
    case CM_STATUS_INVALID_INPUTS: return "Invalid inputs";
    case CM_STATUS_HAL_NOT_READY: return "HAL not ready";
    case CM_STATUS_CHANNEL_SATURATED: return "Warning: channel saturated";
    case CM_STATUS_MULTIPLE_COLORS: return "Warning: multiple colors";
    default: return "Unknown status";
    }
}

void ColorMatchTool::PrintInputs() const
{
    std::printf("ColorMatchTool inputs: match percent threshold %d, brightness tolerance %d\n",
                static_cast<int>(m_params.matchPercentThreshold),
                static_cast<int>(m_params.brightnessTolerance));
}

void ColorMatchTool::PrintResults() const
{
    const ColorMatchToolResults& r = m_results;
    std::printf(
        "ColorMatchTool results: success %d, time %f, status 0x%02X (%s), %s, match %d, "
        "brightness %d (reference %d, %d..%d)\n",
        static_cast<int>(r.success), static_cast<double>(r.executionTime),
        static_cast<unsigned>(r.status), statusText(r.status), r.resultText,
        static_cast<int>(r.matchPercent), static_cast<int>(r.brightness),
        static_cast<int>(r.referenceBrightness), static_cast<int>(r.brightnessLowerLimit),
        static_cast<int>(r.brightnessUpperLimit));
}

bool ColorMatchTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    if (id == TR_RESULT_SUCCESS) {
        value = m_results.success;
        return true;
    }
    // Success can be read after any run, but the other values, including the threshold parameter,
    // are refused without a console line until a run has succeeded.
    if (m_results.success == 0) {
        return false;
    }
    switch (id) {
    case TR_RESULT_MATCH_PERCENT: value = m_results.matchPercent; return true;
    case TR_PARAM_MATCH_PERCENT_THRESHOLD: value = m_params.matchPercentThreshold; return true;
    case TR_RESULT_COLOR_MATCH_TEST_RESULT: value = m_results.testResult; return true;
    case TR_RESULT_BRIGHTNESS: value = m_results.brightness; return true;
    case TR_RESULT_BRIGHTNESS_LOWER_LIMIT: value = m_results.brightnessLowerLimit; return true;
    case TR_RESULT_BRIGHTNESS_UPPER_LIMIT: value = m_results.brightnessUpperLimit; return true;
    default:
        printInvalidResult("ERROR ColorMatchTool::GetResult() - Invalid int result id: %d (%s) \n",
                           TT_COLORMATCH, id);
        return false;
    }
}

bool ColorMatchTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int, bool)
{
    if (m_results.success == 0) {
        return false;
    }
    if (id == TR_RESULT_EXECUTION_TIME) {
        value = m_results.executionTime;
        return true;
    }
    printInvalidResult("ERROR ColorMatchTool::GetResult() - Invalid float result id: %d (%s)\n",
                       TT_COLORMATCH, id);
    return false;
}

// There are no point results, so this overload returns false in both cases and leaves the point
// unwritten. It prints the complaint just after a successful run.
bool ColorMatchTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT&, int, bool)
{
    if (m_results.success != 0) {
        printInvalidResult(
            "ERROR ColorMatchTool::GetResult() - Invalid POINT result id: %d (%s) \n",
            TT_COLORMATCH, id);
    }
    return false;
}

}  // namespace lmsx
